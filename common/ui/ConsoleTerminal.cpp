/*
 * Wraps one descriptor on a terminal device. The constructor opens and vets it, Write pushes a
 * whole string out, and Ask writes a question and reads one line back, optionally with echo off.
 * When the descriptor was not kept, Write does nothing and Ask returns false, so callers can check
 * IsUsable once.
 */
#include "common/ui/ConsoleTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

CConsoleTerminal::CConsoleTerminal(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // A foreground group that differs from this process's group means the process runs in the
    // background, so the descriptor is closed and m_fd stays -1.
    if (!::isatty(fd) || ::tcgetpgrp(fd) != ::getpgrp()) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CConsoleTerminal::~CConsoleTerminal() {
    if (m_fd >= 0) ::close(m_fd);
}

void CConsoleTerminal::Write(const QString& text) {
    if (m_fd < 0) return;
    const QByteArray bytes = text.toLocal8Bit();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, bytes.size() - done);
        // EINTR retries the same write. Any other error, or a write of zero bytes, ends the loop
        // with the rest of the text unsent.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += n;
    }
}

bool CConsoleTerminal::Ask(const QString& question, QString& answer, bool echo) {
    if (m_fd < 0) return false;
    // Echo goes off before the question appears, so nothing typed after it is shown.
    termios saved{};
    // Echo is changed only when the current settings could be read, so the restore below never
    // writes settings that were not read first.
    const bool quiet = !echo && ::tcgetattr(m_fd, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter key, so the cursor moves to a new line after a hidden
        // password.
        silent.c_lflag |= ECHONL;
        ::tcsetattr(m_fd, TCSAFLUSH, &silent);
    }
    Write(question);
    QByteArray bytes;
    bool complete = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(m_fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') {
            complete = true;
            break;
        }
        bytes += c;
    }
    if (quiet) ::tcsetattr(m_fd, TCSANOW, &saved);
    if (bytes.endsWith('\r')) bytes.chop(1);
    answer = QString::fromLocal8Bit(bytes);
    return complete;
}
