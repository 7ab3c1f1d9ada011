#pragma once

#include <QString>

// The controlling terminal, opened for one question. Usable only when it could be opened
// and this process is in its foreground group: reading from the background would stop
// the process instead of answering.
class CConsoleTerminal {
public:
    explicit CConsoleTerminal(const QString& path);
    ~CConsoleTerminal();
    CConsoleTerminal(const CConsoleTerminal&) = delete;
    CConsoleTerminal& operator=(const CConsoleTerminal&) = delete;

    bool IsUsable() const { return m_fd >= 0; }

    void Write(const QString& text);
    // Asks `question` and reads one line, without its line end, as the answer; false at
    // the end of input or on an error. `echo` false: what is typed is not shown.
    bool Ask(const QString& question, QString& answer, bool echo = true);

private:
    int m_fd = -1;
};
