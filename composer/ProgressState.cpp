#include "composer/ProgressState.h"

#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "net/discovery/OwaDiscoveryContext.h"
#include "net/http/RequestBody.h"

namespace {

constexpr int kTextCreatingNewMail = 120;
constexpr int kTextUploadingAttachment = 121;
constexpr int kTextProcessing = 207;
constexpr int kTextPercentOfBytes = 208;
constexpr int kTextPercentOfKilobytes = 209;

// Stages before the build knows it makes a draft, and after it knows it makes none.
constexpr float kStagesOfMail = 11.0f;
constexpr float kStagesOfEmptyRequest = 7.0f;
// The figures stop short of 100%: the server's answer to the upload is still to come.
constexpr double kUploadShare = 0.96;
constexpr int kProcessingFrom = 96;

// The string tables keep the printf markers of the original texts.
QString FormatPercentOf(QString format, int percent, std::int64_t amount) {
    format.replace(QStringLiteral("%%"), QStringLiteral("\x01"));
    const qsizetype first = format.indexOf(QStringLiteral("%d"));
    if (first >= 0) format.replace(first, 2, QString::number(percent));
    const qsizetype second = format.indexOf(QStringLiteral("%d"));
    if (second >= 0) format.replace(second, 2, QString::number(amount));
    format.replace(u'\x01', u'%');
    return format;
}

}  // namespace

CProgressState::CProgressState()
    : m_fStageIncrement((kRangeMax - kRangeMin) * 1.0f / kStagesOfMail),
      m_sLabel(LoadText(kTextCreatingNewMail)) {}

void CProgressState::Advance(int steps) {
    for (int i = 0; i < steps; ++i)
        if (m_nPosition < kRangeMax) ++m_nPosition;
}

void CProgressState::AdvanceTo(int target) {
    if (target > m_nPosition) Advance(target - m_nPosition);
}

CProgressState::Change CProgressState::Handle(int code, std::int64_t param, const QString& text) {
    Change change;
    switch (code) {
        case BuildProgress::EmptyRequest:
            m_fStageIncrement = (kRangeMax - kRangeMin) * 1.0f / kStagesOfEmptyRequest;
            break;
        case BuildProgress::NewMailPrepared:
        case BuildProgress::NewMailSent:
        case BuildProgress::NewMailRead:
        case BuildProgress::SavePrepared:
        case BuildProgress::SaveSent:
        case BuildProgress::SaveRead:
        case DiscoveryProgress::BeforeSend:
        case DiscoveryProgress::AfterSend:
        case DiscoveryProgress::FrontEndKnown:
            Advance(StageSteps());
            change.bBar = true;
            break;
        case BuildProgress::AttachmentStart:
            m_sLabel = LoadText(kTextUploadingAttachment) + u' ' + text;
            m_nPosition = kRangeMin;
            m_nBytesCounted = 0;
            change.bLabel = change.bBar = true;
            break;
        case BuildProgress::UploadPrepared:
        case kProgressSendStart:
        case kProgressSegmentHeader:
            Advance(1);
            change.bBar = true;
            break;
        case BuildProgress::UploadSent:
        case BuildProgress::UploadRead:
            m_nPosition = kRangeMax;
            change.bBar = true;
            break;
        case kProgressFileStart:
            m_nUploadTotal = param;
            Advance(1);
            change.bBar = true;
            break;
        case kProgressPieceWritten: {
            // Posted for every 32 KiB piece: only what the piece really moved is redrawn.
            const int position = m_nPosition;
            const QString figures = m_sFigures;
            CountBytes(param);
            change.bBar = m_nPosition != position;
            change.bFigures = m_sFigures != figures;
            break;
        }
        case kProgressWorkerDone:
            change.bClose = true;
            break;
        default:
            break;
    }
    return change;
}

void CProgressState::CountBytes(std::int64_t bytes) {
    // Bytes before any total, or of an empty upload, have no share to show.
    if (m_nUploadTotal <= 0) return;
    m_nBytesCounted += bytes;
    // A resent body (after an authentication round) counts from the start again.
    if (m_nBytesCounted > m_nUploadTotal) {
        m_nBytesCounted -= m_nUploadTotal;
        m_nPosition = kRangeMin;
    }
    const int target = static_cast<int>((kRangeMax - kRangeMin) * double(m_nBytesCounted) *
                                        kUploadShare / double(m_nUploadTotal));
    AdvanceTo(target);
    // The same share of the same total reads the same: formatted once.
    if (target == m_nFiguresTarget && m_nUploadTotal == m_nFiguresTotal) return;
    m_nFiguresTarget = target;
    m_nFiguresTotal = m_nUploadTotal;
    if (target >= kProcessingFrom)
        m_sFigures = LoadText(kTextProcessing);
    else if (m_nUploadTotal >= 1024)
        m_sFigures =
            FormatPercentOf(LoadText(kTextPercentOfKilobytes), target, m_nUploadTotal / 1024);
    else
        m_sFigures = FormatPercentOf(LoadText(kTextPercentOfBytes), target, m_nUploadTotal);
}
