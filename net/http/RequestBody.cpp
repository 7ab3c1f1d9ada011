/*
 * Builds a request body as a list of segments and streams it to libcurl without loading whole
 * files. CRequestBody collects header text, bytes and owned file descriptors, optionally framed by
 * a multipart boundary. Length() has to run before streaming: it stores each file's size in
 * announcedFileSize, and CBodyStream sends exactly that much of each file. Fill resumes at the
 * saved phase, segment and offset, so a header or piece cut short by a full buffer continues on
 * the next call.
 */
#include "net/http/RequestBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Log.h"
#include "common/ProgressHandle.h"
#include "net/http/HttpTexts.h"
#include "platform/Event.h"
#include "platform/SystemError.h"

namespace {

constexpr char kCrlf[] = "\r\n";

qint64 FileSize(KpFileHandle file) {
    struct stat info {};
    // An invalid handle or a failed fstat counts as an empty file, so that segment sends no file
    // bytes.
    if (file == kInvalidFileHandle || fstat(file, &info) != 0) return 0;
    return info.st_size;
}

}  // namespace

CHttpSegment::~CHttpSegment() {
    // The segment owns its descriptor, so Clear or the body's destruction closes the file.
    if (file != kInvalidFileHandle) ::close(file);
}

QString CRequestBody::addMimeBoundaryHeader(const QString& contentType) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate date = now.date();
    const QTime time = now.time();
    // %02d is only a minimum width, so the year prints all its digits; the time goes down to the
    // millisecond.
    m_sBoundary =
        QString::asprintf("_KP%02d%02d%02d-%02d%02d%02d%03dKP_", date.year(), date.month(),
                          date.day(), time.hour(), time.minute(), time.second(), time.msec());
    m_boundaryStart = "--" + m_sBoundary.toUtf8() + kCrlf;
    m_boundaryEnd = "--" + m_sBoundary.toUtf8() + "--" + kCrlf;
    return QStringLiteral("Content-type: %1; boundary=%2").arg(contentType, m_sBoundary);
}

int CRequestBody::addSegment(const char* data, qint64 length, const char* headerText) {
    // Without a boundary and with nothing to write, no segment is added. With a boundary, even an
    // empty segment is kept for its boundary line.
    if (m_sBoundary.isEmpty() && !data && !headerText) return 0;
    auto segment = std::make_unique<CHttpSegment>();
    if (!m_sBoundary.isEmpty()) segment->header = m_boundaryStart;
    if (headerText) segment->header += headerText;
    // This CRLF ends the part's headers. With a boundary but no header text, it follows the
    // boundary line directly as an empty header block.
    if (!segment->header.isEmpty()) segment->header += kCrlf;
    if (data && length > 0) segment->data = QByteArray(data, length);
    m_segments.push_back(std::move(segment));
    return 1;
}

int CRequestBody::addSegment(KpFileHandle file, const char* headerText) {
    if (m_sBoundary.isEmpty() && file == kInvalidFileHandle) return 0;
    auto segment = std::make_unique<CHttpSegment>();
    if (!m_sBoundary.isEmpty()) segment->header = m_boundaryStart;
    if (headerText) {
        segment->header += headerText;
        segment->header += kCrlf;
    }
    segment->file = file;
    m_segments.push_back(std::move(segment));
    return 1;
}

int CRequestBody::addBase64FileSegment(KpFileHandle file, const QByteArray& before) {
    if (file == kInvalidFileHandle) return 0;
    auto segment = std::make_unique<CHttpSegment>();
    segment->header = before;
    segment->file = file;
    segment->bBase64 = true;
    m_segments.push_back(std::move(segment));
    return 1;
}

void CRequestBody::Clear() {
    m_segments.clear();
    m_sBoundary.clear();
    m_boundaryStart.clear();
    m_boundaryEnd.clear();
}

qint64 CRequestBody::Length() {
    if (m_segments.empty()) return 0;
    qint64 total = 0;
    for (auto& segment : m_segments) {
        // This is where announcedFileSize is set; a file that grows later is sent only up to this
        // size.
        segment->announcedFileSize = FileSize(segment->file);
        // Base64 rounds up to whole groups of four: 100 bytes give (100 + 2) / 3 * 4 = 136
        // characters. The 2 added below is the segment's closing CRLF.
        const qint64 fileLength = segment->bBase64 ? (segment->announcedFileSize + 2) / 3 * 4
                                                   : segment->announcedFileSize;
        total +=
            segment->header.size() + segment->data.size() + fileLength + qint64(sizeof(kCrlf) - 1);
    }
    // boundaryEnd is empty when no boundary was made, so only multipart bodies count a closing
    // line.
    return total + m_boundaryEnd.size();
}

CBodyStream::CBodyStream(CRequestBody& body, CProgressHandle* progress, CEvent& cancelEvent)
    : m_body(body), m_pProgress(progress), m_cancelEvent(cancelEvent) {}

void CBodyStream::Rewind() {
    m_nSegment = 0;
    m_phase = Phase::SegmentStart;
    m_nOffset = 0;
    m_nFileOffset = 0;
    m_nPieceToConfirm = 0;
}

bool CBodyStream::CancelRequested() {
    if (m_pProgress && m_cancelEvent.IsSet()) {
        m_bCancelled = true;
        return true;
    }
    return false;
}

void CBodyStream::Post(int code, qint64 param) {
    if (m_pProgress) m_pProgress->Post(code, param);
}

size_t CBodyStream::Copy(const QByteArray& bytes, char* buffer, size_t capacity) {
    // Copies from m_nOffset on. Callers then compare m_nOffset with the size to tell whether the
    // rest must wait for the next call.
    const size_t count = std::min<size_t>(capacity, size_t(bytes.size() - m_nOffset));
    std::memcpy(buffer, bytes.constData() + m_nOffset, count);
    m_nOffset += qint64(count);
    return count;
}

bool CBodyStream::ConfirmPiece() {
    // The piece handed over before has been taken for writing: this is the moment between
    // two writes where the user's cancel is honoured.
    if (m_nPieceToConfirm == 0) return true;
    if (CancelRequested()) return false;
    Post(kProgressPieceWritten, m_nPieceToConfirm);
    m_nPieceToConfirm = 0;
    return true;
}

size_t CBodyStream::Fill(char* buffer, size_t capacity) {
    // Confirms the previous call's last piece first, so a cancel between calls stops the send
    // before more bytes go out.
    if (!ConfirmPiece()) return kAbort;

    const auto& segments = m_body.segments();
    size_t filled = 0;
    while (filled < capacity) {
        CHttpSegment* segment = m_nSegment < segments.size() ? segments[m_nSegment].get() : nullptr;
        switch (m_phase) {
            case Phase::SegmentStart:
                m_phase = segment ? Phase::Header : Phase::End;
                m_nOffset = 0;
                break;
            case Phase::Header:
                filled += Copy(segment->header, buffer + filled, capacity - filled);
                // When the buffer fills in the middle of the header, the offset is kept and the
                // next call continues from here.
                if (m_nOffset < segment->header.size()) return filled;
                if (CancelRequested()) return kAbort;
                Post(kProgressSegmentHeader, 0);
                m_phase = Phase::Data;
                m_nOffset = 0;
                break;
            case Phase::Data:
                if (m_nOffset == 0 && !segment->data.isEmpty())
                    WriteLog(QStringLiteral("[WriteData]"));
                filled += Copy(segment->data, buffer + filled, capacity - filled);
                if (m_nOffset < segment->data.size()) return filled;
                m_phase = Phase::FileStart;
                break;
            case Phase::FileStart:
                if (segment->file == kInvalidFileHandle) {
                    m_phase = Phase::Crlf;
                    m_nOffset = 0;
                    break;
                }
                Post(kProgressFileStart, segment->announcedFileSize);
                WriteLog(QString::asprintf("\r\n File Size = %lld", segment->announcedFileSize));
                m_nFileOffset = 0;
                m_phase = Phase::File;
                break;
            case Phase::File: {
                if (m_nFileOffset >= segment->announcedFileSize) {
                    if (!ConfirmPiece()) return kAbort;
                    ::lseek(segment->file, 0, SEEK_SET);
                    m_phase = Phase::Crlf;
                    m_nOffset = 0;
                    break;
                }
                // Pieces are whole: one that does not fit waits for the next call.
                const size_t room = capacity - filled;
                // With less than a piece of room left after other bytes, the call ends so the
                // piece goes whole next time. Only an empty buffer smaller than a piece gets a
                // shorter read.
                if (room < size_t(kFilePieceSize) && filled > 0) return filled;
                if (!ConfirmPiece()) return kAbort;
                if (segment->bBase64) {
                    if (!FillBase64Piece(*segment, buffer, filled, room)) return kAbort;
                    break;
                }
                // One read takes as many whole pieces as there is room for; each piece is
                // then confirmed, counted and logged on its own, as if it had been read
                // alone.
                const qint64 span = room < size_t(kFilePieceSize)
                                        ? qint64(room)
                                        : qint64(room / kFilePieceSize * kFilePieceSize);
                // Near the end the read shrinks to what remains: after the first piece of a
                // 40000-byte file, 7232 bytes.
                const size_t want =
                    size_t(std::min<qint64>(span, segment->announcedFileSize - m_nFileOffset));
                ssize_t got;
                do {
                    got = ::pread(segment->file, buffer + filled, want, m_nFileOffset);
                } while (got < 0 && errno == EINTR);
                // A short read is kept and streamed as it is; only 0 or an error fails the send.
                if (got <= 0) {
                    // A file that shrank after its length was announced cannot fill the body
                    // the server was promised; the send fails instead of sending a short body.
                    m_failure = {kTextFileReadError,
                                 got == 0 ? ERROR_HANDLE_EOF : WinErrorFromErrno(errno)};
                    return kAbort;
                }
                // Each piece after the first confirms the one before it, so progress and cancel
                // work per piece. The last piece stays pending until the next Fill or the file's
                // end. For example, 98304 bytes make three pieces, two of them confirmed here.
                for (qint64 done = 0; done < got;) {
                    if (done > 0 && !ConfirmPiece()) return kAbort;
                    const qint64 piece = std::min<qint64>(kFilePieceSize, got - done);
                    m_nFileOffset += piece;
                    // Four entries a piece: with the log off, nothing is formatted.
                    if (IsLogOn()) {
                        WriteLog(QString::asprintf("\r\n Data to be send size = %lld", piece));
                        WriteLog(QStringLiteral("[UploadFile]"));
                        WriteLog(QString::asprintf("\r\n Data sent size = %lld", piece));
                        WriteLog(
                            QString::asprintf("\r\n Data total sent size = %lld", m_nFileOffset));
                    }
                    m_nPieceToConfirm = piece;
                    done += piece;
                }
                filled += size_t(got);
                break;
            }
            case Phase::Crlf: {
                const QByteArray crlf(kCrlf);
                filled += Copy(crlf, buffer + filled, capacity - filled);
                if (m_nOffset < crlf.size()) return filled;
                ++m_nSegment;
                m_phase = Phase::SegmentStart;
                break;
            }
            case Phase::End:
                // Logged once, when the closing boundary starts. A body without a boundary copies
                // nothing here.
                if (m_nOffset == 0 && !m_body.boundaryEnd().isEmpty())
                    WriteLog(QStringLiteral("[WriteEndMime]"));
                filled += Copy(m_body.boundaryEnd(), buffer + filled, capacity - filled);
                if (m_nOffset < m_body.boundaryEnd().size()) return filled;
                m_phase = Phase::Done;
                break;
            case Phase::Done:
                // The stream stays at Done, so every later call returns 0, which ends libcurl's
                // upload.
                return filled;
        }
    }
    return filled;
}

bool CBodyStream::FillBase64Piece(CHttpSegment& segment, char* buffer, size_t& filled,
                                  size_t room) {
    // Whole groups of three bytes, so that only the file's last piece carries padding.
    const qint64 want = std::min<qint64>(
        {kFilePieceSize / 4 * 3, qint64(room / 4 * 3), segment.announcedFileSize - m_nFileOffset});
    QByteArray raw(want, Qt::Uninitialized);
    qint64 got = 0;
    // Unlike the plain path, a short read is not sent on its own, since base64 of a partial group
    // would put padding mid-stream; the loop reads the full amount.
    while (got < want) {
        const ssize_t n =
            ::pread(segment.file, raw.data() + got, size_t(want - got), m_nFileOffset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failure = {kTextFileReadError, n == 0 ? ERROR_HANDLE_EOF : WinErrorFromErrno(errno)};
            return false;
        }
        got += n;
    }
    const QByteArray text = raw.toBase64();
    std::memcpy(buffer + filled, text.constData(), size_t(text.size()));
    m_nFileOffset += got;
    WriteLog(QString::asprintf("\r\n Data to be send size = %lld", got));
    WriteLog(QStringLiteral("[UploadFile]"));
    WriteLog(QString::asprintf("\r\n Data sent size = %lld", got));
    WriteLog(QString::asprintf("\r\n Data total sent size = %lld", m_nFileOffset));
    // The raw byte count is confirmed when the next piece or the next call begins.
    m_nPieceToConfirm = got;
    filled += size_t(text.size());
    return true;
}
