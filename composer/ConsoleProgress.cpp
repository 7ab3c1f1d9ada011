#include "composer/ConsoleProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kBarWidth = 24;
// The whole line stays within an 80-column terminal, or redrawing it in place fails.
constexpr int kLineWidth = 79;
constexpr const char* kClearToEndOfLine = "\x1b[K";

}  // namespace

CConsoleProgress::CConsoleProgress(int fd) : m_fd(fd), m_bTerminal(isatty(fd) == 1) {}

CConsoleProgress::~CConsoleProgress() { EndLine(); }

void CConsoleProgress::PostProgress(int code, std::int64_t param, const QString& text) {
    std::lock_guard lock(m_mutex);
    const CProgressState::Change change = m_state.Handle(code, param, text);
    if (!m_bTerminal) return;
    if (change.bClose) {
        if (m_bLineOpen) {
            Write("\n");
            m_bLineOpen = false;
        }
        return;
    }
    // A line ended for a message comes back with the next code, changed or not.
    const bool lineEnded = !m_bLineOpen && !m_sDrawnLine.isEmpty();
    if (change.bBar || change.bLabel || change.bFigures || lineEnded) Draw();
}

void CConsoleProgress::EndLine() {
    std::lock_guard lock(m_mutex);
    if (!m_bLineOpen) return;
    Write("\n");
    m_bLineOpen = false;
}

void CConsoleProgress::Draw() {
    const int span = CProgressState::kRangeMax - CProgressState::kRangeMin;
    const int filled = (m_state.Position() - CProgressState::kRangeMin) * kBarWidth / span;
    // During an upload the figures say how far it is; otherwise the bar's own share.
    const QString figures = m_state.Figures().isEmpty()
                                ? QStringLiteral("%1%").arg(m_state.Position(), 3)
                                : m_state.Figures();
    const QString head = u'[' + QString(filled, u'#') + QString(kBarWidth - filled, u'-') +
                         QStringLiteral("] ") + figures + QStringLiteral("  ");
    QString label = m_state.Label();
    if (head.size() + label.size() > kLineWidth)
        label = label.left(std::max<qsizetype>(0, kLineWidth - head.size() - 3)) +
                QStringLiteral("...");
    // A line that reads as the one on screen is not drawn again: an upload posts a code
    // for every 32 KiB piece, and the figures change far less often.
    const QString line = head + label;
    if (m_bLineOpen && line == m_sDrawnLine) return;
    Write('\r' + line.toUtf8() + kClearToEndOfLine);
    m_sDrawnLine = line;
    m_bLineOpen = true;
}

void CConsoleProgress::Write(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= written;
    }
}
