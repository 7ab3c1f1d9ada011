#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "common/UserInterfacePort.h"

// The port for tests. The test queues the answers it expects to give, in order; every
// call is recorded. Messages with an OK button alone are answered OK without taking an
// answer from the queue. A question with no queued answer, or whose queued answer is of
// another kind, is unexpected: it is recorded, answered No/Cancel/Refuse, and reported to
// the failure handler (by default: a message on standard error and abort()).
class CScriptedUserInterface : public IUserInterface {
public:
    enum class Kind { Message, FormCredentials, HttpCredentials, Certificate, LinkAttachments };

    struct Question {
        Kind kind = Kind::Message;
        QString text{};  // message text
        unsigned flags = 0;
        QString caption{};
        FormCredentialsPrompt form{};  // as the caller filled it in
        HttpCredentialsPrompt http{};
        CertificatePrompt certificate{};
        LinkAttachmentsPrompt linkAttachments{};
    };

    CScriptedUserInterface();

    void QueueMessageAnswer(int messageBoxResult);
    // `ok` false answers Cancel; the other values are what the user "typed".
    void QueueFormCredentials(bool ok, const QString& userName = {}, const QString& password = {},
                              bool remember = false);
    void QueueHttpCredentials(bool ok, const QString& userName = {}, const QString& password = {});
    void QueueCertificateDecision(CertificateDecision decision);
    // `attach` true: the listed files are attached; false: continue without them.
    void QueueLinkAttachmentsAnswer(bool attach);

    std::vector<Question> Questions() const;
    std::vector<QString> Unexpected() const;
    // Answers queued and not asked for yet.
    std::size_t PendingAnswers() const;

    void SetFailureHandler(std::function<void(const QString&)> handler);

    int ShowMessage(const QString& text, unsigned flags, const QString& caption = {}) override;
    bool AskFormCredentials(FormCredentialsPrompt& prompt) override;
    bool AskHttpCredentials(HttpCredentialsPrompt& prompt) override;
    CertificateDecision AskCertificate(const CertificatePrompt& prompt) override;
    bool ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) override;

private:
    struct Answer {
        Kind kind;
        int messageResult = 0;
        bool ok = false;
        QString userName{};
        QString password{};
        bool remember = false;
        CertificateDecision decision = CertificateDecision::Refuse;
    };

    // Takes the next answer when it is of `kind`; otherwise records the question as
    // unexpected and returns false. Called with m_mutex held; `failure` receives the text
    // to report once the lock is released.
    bool TakeAnswer(Kind kind, const QString& what, Answer& answer, QString& failure);
    void Report(const QString& failure);

    mutable std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<Question> m_questions;
    std::vector<QString> m_unexpected;
    std::function<void(const QString&)> m_failureHandler;
};
