// The answers to the sign-in posts of OWA 2003, 2007/2010, ISA Server and Office 365.
#include "FuzzInput.h"
#include "net/signin/SignInAnswers.h"
#include "net/signin/StoreVersions.h"

// Runs once before any input, so files the readers look for resolve inside the private folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    return 0;
}

// The same answer is judged as the reply to each kind of sign-in post, under both browser
// generations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Answer answer = fuzz::SplitAnswer(data, size);
    const QString body = QString::fromUtf8(answer.body);
    for (const bool ie7OrLater : {false, true}) {
        COwaServerKind kind;
        // Each pass starts from a fresh server kind whose mailbox address is the answered URL.
        kind.sMailboxUrl = fuzz::AnsweredUrl();
        JudgeOwa2003SignInAnswer(answer.status, answer.headers, body, kind);
        JudgeOwa2007or2010SignInAnswer(answer.status, answer.headers, body, fuzz::AnsweredUrl(),
                                       ie7OrLater, kind);
        QByteArray value;
        QByteArray formdir;
        JudgeIsaSignInAnswer(answer.status, body, fuzz::AnsweredUrl(), ie7OrLater, value, formdir,
                             kind);
        JudgeOffice365SignInAnswer(answer.status, answer.headers, body, fuzz::AnsweredUrl(),
                                   ie7OrLater, kind);
    }
    QString location;
    // The Office 365 follow-up address and the store versions depend only on status and headers,
    // so they are read once, outside the loop.
    Office365FollowUpUrl(answer.status, answer.headers, location);
    GetStoreVersions(answer.headers);
    return 0;
}
