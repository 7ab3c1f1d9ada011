/*
 * Implements the port for tests. Queue* calls append answers to m_answers. Each port method
 * records the call in m_questions, then takes the front answer only if its kind matches the
 * question. A mismatch or an empty queue leaves the queue as it is, adds a text to m_unexpected
 * and returns the negative answer. The shared lists are touched only under m_mutex, but the
 * failure handler runs after the lock is released, so a handler may call Questions or Unexpected
 * without deadlocking.
 */
#include "common/ui/ScriptedUserInterface.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Gives the kind names used in failure texts. "?" is returned only for a value outside the enum.
const char* KindName(CScriptedUserInterface::Kind kind) {
    switch (kind) {
        case CScriptedUserInterface::Kind::Message:
            return "message";
        case CScriptedUserInterface::Kind::FormCredentials:
            return "form credentials";
        case CScriptedUserInterface::Kind::HttpCredentials:
            return "HTTP credentials";
        case CScriptedUserInterface::Kind::Certificate:
            return "certificate";
        case CScriptedUserInterface::Kind::LinkAttachments:
            return "link attachments";
    }
    return "?";
}

}  // namespace

// The default handler prints the failure and aborts, so an unexpected question ends the test at
// once unless SetFailureHandler replaces the handler.
CScriptedUserInterface::CScriptedUserInterface()
    : m_failureHandler([](const QString& failure) {
          std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
          std::abort();
      }) {}

void CScriptedUserInterface::QueueMessageAnswer(int messageBoxResult) {
    std::lock_guard lock(m_mutex);
    // Designated initializers leave every other field at its default, so only messageResult
    // matters for a message answer.
    m_answers.push_back({.kind = Kind::Message, .messageResult = messageBoxResult});
}

void CScriptedUserInterface::QueueFormCredentials(bool ok, const QString& userName,
                                                  const QString& password, bool remember) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back({.kind = Kind::FormCredentials,
                         .ok = ok,
                         .userName = userName,
                         .password = password,
                         .remember = remember});
}

void CScriptedUserInterface::QueueHttpCredentials(bool ok, const QString& userName,
                                                  const QString& password) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(
        {.kind = Kind::HttpCredentials, .ok = ok, .userName = userName, .password = password});
}

void CScriptedUserInterface::QueueCertificateDecision(CertificateDecision decision) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back({.kind = Kind::Certificate, .decision = decision});
}

void CScriptedUserInterface::QueueLinkAttachmentsAnswer(bool attach) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back({.kind = Kind::LinkAttachments, .ok = attach});
}

std::vector<CScriptedUserInterface::Question> CScriptedUserInterface::Questions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

std::vector<QString> CScriptedUserInterface::Unexpected() const {
    std::lock_guard lock(m_mutex);
    return m_unexpected;
}

std::size_t CScriptedUserInterface::PendingAnswers() const {
    std::lock_guard lock(m_mutex);
    return m_answers.size();
}

void CScriptedUserInterface::SetFailureHandler(std::function<void(const QString&)> handler) {
    std::lock_guard lock(m_mutex);
    m_failureHandler = std::move(handler);
}

bool CScriptedUserInterface::TakeAnswer(Kind kind, const QString& what, Answer& answer,
                                        QString& failure) {
    // Only the front answer is considered. A matching answer further back is not found, so the
    // order of queued answers must equal the order of the questions.
    if (!m_answers.empty() && m_answers.front().kind == kind) {
        answer = std::move(m_answers.front());
        m_answers.pop_front();
        return true;
    }
    // For example: unexpected certificate question "mail.example.com"; next queued answer:
    // message. A mismatched front answer stays queued for the next question.
    failure = QStringLiteral(
                  "Scripted user interface: unexpected %1 question \"%2\"; next queued "
                  "answer: %3")
                  .arg(QString::fromLatin1(KindName(kind)), what,
                       m_answers.empty() ? QStringLiteral("none")
                                         : QString::fromLatin1(KindName(m_answers.front().kind)));
    m_unexpected.push_back(failure);
    return false;
}

void CScriptedUserInterface::Report(const QString& failure) {
    if (failure.isEmpty()) return;
    // The handler is copied under the lock and called outside it, so a handler may lock m_mutex
    // itself or replace the handler.
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_failureHandler;
    }
    // An empty handler leaves the failure recorded in m_unexpected only.
    if (handler) handler(failure);
}

int CScriptedUserInterface::ShowMessage(const QString& text, unsigned flags,
                                        const QString& caption) {
    QString failure;
    int result = MessageBoxResult::Ok;
    {
        std::lock_guard lock(m_mutex);
        m_questions.push_back(
            {.kind = Kind::Message, .text = text, .flags = flags, .caption = caption});
        const unsigned buttons = flags & MessageBoxFlags::ButtonMask;
        // OK-only messages are still recorded in m_questions but take no answer, so a queued
        // answer waits for the next real question.
        if (buttons != MessageBoxFlags::Ok) {
            Answer answer{.kind = Kind::Message};
            // A failed take gives the refusal that fits the buttons: No for YesNo and Cancel for
            // any other set.
            if (TakeAnswer(Kind::Message, text, answer, failure))
                result = answer.messageResult;
            else
                result = buttons == MessageBoxFlags::YesNo ? MessageBoxResult::No
                                                           : MessageBoxResult::Cancel;
        }
    }
    Report(failure);
    return result;
}

bool CScriptedUserInterface::AskFormCredentials(FormCredentialsPrompt& prompt) {
    QString failure;
    Answer answer{.kind = Kind::FormCredentials};
    bool taken = false;
    {
        std::lock_guard lock(m_mutex);
        // The prompt is recorded as the caller passed it, before any answer is copied into it.
        m_questions.push_back({.kind = Kind::FormCredentials, .form = prompt});
        taken = TakeAnswer(Kind::FormCredentials, prompt.address, answer, failure);
    }
    Report(failure);
    // A queued answer with ok false behaves like a missing answer here: it returns false and
    // leaves the prompt untouched.
    if (!taken || !answer.ok) return false;
    prompt.userName = answer.userName;
    prompt.password = answer.password;
    // A remember answer is honoured only when the prompt allows saving.
    prompt.remember = answer.remember && prompt.savingAllowed;
    return true;
}

bool CScriptedUserInterface::AskHttpCredentials(HttpCredentialsPrompt& prompt) {
    QString failure;
    Answer answer{.kind = Kind::HttpCredentials};
    bool taken = false;
    {
        std::lock_guard lock(m_mutex);
        m_questions.push_back({.kind = Kind::HttpCredentials, .http = prompt});
        taken = TakeAnswer(Kind::HttpCredentials, prompt.host, answer, failure);
    }
    Report(failure);
    if (!taken || !answer.ok) return false;
    prompt.userName = answer.userName;
    prompt.password = answer.password;
    return true;
}

CertificateDecision CScriptedUserInterface::AskCertificate(const CertificatePrompt& prompt) {
    QString failure;
    Answer answer{.kind = Kind::Certificate};
    bool taken = false;
    {
        std::lock_guard lock(m_mutex);
        m_questions.push_back({.kind = Kind::Certificate, .certificate = prompt});
        taken = TakeAnswer(Kind::Certificate, prompt.host, answer, failure);
    }
    Report(failure);
    // A missing or mismatched answer refuses the certificate.
    return taken ? answer.decision : CertificateDecision::Refuse;
}

bool CScriptedUserInterface::ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) {
    QString failure;
    Answer answer{.kind = Kind::LinkAttachments};
    bool taken = false;
    {
        std::lock_guard lock(m_mutex);
        m_questions.push_back({.kind = Kind::LinkAttachments, .linkAttachments = prompt});
        // The first file name identifies the question in a failure text; with no files the name is
        // empty.
        const QString what = prompt.files.empty() ? QString() : prompt.files.front().name;
        taken = TakeAnswer(Kind::LinkAttachments, what, answer, failure);
    }
    Report(failure);
    return taken && answer.ok;
}
