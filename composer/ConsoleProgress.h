#pragma once

#include <QString>
#include <mutex>

#include "common/ProgressHandle.h"
#include "common/UserInterfacePort.h"
#include "composer/ProgressState.h"

// The progress window when there is no display: one line on a terminal, redrawn in
// place (bar, percentage, what is being done, upload figures). Output that is not a
// terminal (a log file, a pipe to a script) gets nothing, so the program's real output
// stays clean. Codes are drawn on the thread that posts them.
class CConsoleProgress : public IProgressReceiver {
public:
    // `fd`: where to draw, standard error unless a test says otherwise.
    explicit CConsoleProgress(int fd = 2);
    ~CConsoleProgress() override;
    CConsoleProgress(const CConsoleProgress&) = delete;
    CConsoleProgress& operator=(const CConsoleProgress&) = delete;

    void PostProgress(int code, std::int64_t param, const QString& text) override;

    // Ends a line that is being drawn, so that a message can follow on a line of its own.
    void EndLine();
    bool Draws() const { return m_bTerminal; }

private:
    void Draw();
    void Write(const QByteArray& bytes);

    std::mutex m_mutex;
    CProgressState m_state;
    const int m_fd;
    const bool m_bTerminal;
    bool m_bLineOpen = false;
    QString m_sDrawnLine;  // the text of the open line
};

// The user-interface port while a console progress line is drawn: every message and
// question first ends that line, so it starts on a line of its own.
class CConsoleProgressPort : public IUserInterface {
public:
    CConsoleProgressPort(IUserInterface& inner, CConsoleProgress& progress)
        : m_inner(inner), m_progress(progress) {}

    int ShowMessage(const QString& text, unsigned flags, const QString& caption = {}) override {
        m_progress.EndLine();
        return m_inner.ShowMessage(text, flags, caption);
    }
    bool AskFormCredentials(FormCredentialsPrompt& prompt) override {
        m_progress.EndLine();
        return m_inner.AskFormCredentials(prompt);
    }
    bool AskHttpCredentials(HttpCredentialsPrompt& prompt) override {
        m_progress.EndLine();
        return m_inner.AskHttpCredentials(prompt);
    }
    CertificateDecision AskCertificate(const CertificatePrompt& prompt) override {
        m_progress.EndLine();
        return m_inner.AskCertificate(prompt);
    }

private:
    IUserInterface& m_inner;
    CConsoleProgress& m_progress;
};
