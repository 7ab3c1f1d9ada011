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
    // One line without its line end; false at end of input or on an error.
    bool ReadLine(QString& line, bool echo = true);
    // Asks `question` and reads the answer; false when none came.
    bool Ask(const QString& question, QString& answer, bool echo = true);

private:
    int m_fd = -1;
};
