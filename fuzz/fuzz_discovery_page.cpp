// The pages address discovery reads: whatever the configured address answers, the
// start-page tests, the OWA 2003 base address and the waymark frames.
#include "FuzzInput.h"
#include "net/discovery/DiscoveryAnswer.h"
#include "net/discovery/OwaPageTests.h"
#include "net/discovery/OwaStartPage.h"
#include "net/discovery/Redirection.h"

// libFuzzer calls this once before any input, so HOME and the XDG variables already point at the
// private folder before any reader looks for a file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    return 0;
}

// Each input is split into status, headers and body, and both browser generations are tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Answer answer = fuzz::SplitAnswer(data, size);
    // The readers that take text get the body decoded as UTF-8, while the byte-based tests get
    // answer.body untouched.
    const QString body = QString::fromUtf8(answer.body);
    for (const bool ie7OrLater : {false, true}) {
        COwaServerKind kind;
        // The mailbox address is preset because the Waymark branch logs kind.sMailboxUrl before
        // overwriting it.
        kind.sMailboxUrl = fuzz::AnsweredUrl();
        JudgeRetrieveUrlAnswer(answer.status, answer.headers, body, fuzz::AnsweredUrl(), ie7OrLater,
                               kind);
        COwaServerKind startKind;
        CAnswerVerdict verdict;
        JudgeOwaStartPage(answer.body, fuzz::AnsweredUrl(), ie7OrLater, startKind, verdict);
    }
    // These tests run once per input, and their results are discarded: only a crash or sanitizer
    // report counts.
    ClassifyPage(body);
    bool premium = false;
    IsOwa2007StartPage(answer.body, premium);
    IsOwa2010StartPage(answer.body, premium);
    IsWaymarkPage(answer.body);
    IsWaymarkSubFramePage(answer.body);
    IsLanguageSelectionPage(answer.body);
    IsOwaErrorPage(answer.body);
    QString base;
    IsOwa2003BasePage(body, base);
    QString mailboxUrl;
    TakeOwa2003BaseUrl(body, mailboxUrl);
    // The body is fed in as if it were an address, so the address helpers also see arbitrary text.
    WaymarkSubFrameUrl(body);
    SplitAddressRoot(body);
    RedirectedMailboxAddress(fuzz::AnsweredUrl(), body);
    return 0;
}
