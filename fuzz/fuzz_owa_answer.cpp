// The OWA 2007 and 2010 answers of the mail build: the new-mail page, and the answers to
// save, upload, delete and send.
#include "FuzzInput.h"
#include "builder/owa/OwaAnswers.h"
#include "builder/owa/OwaParserHelper.h"
#include "net/discovery/DiscoveryCodes.h"

// Runs once before any input, pointing HOME and the XDG folders at a private temporary folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Answer answer = fuzz::SplitAnswer(data, size);
    // The mail texts are fixed, so the fuzzed bytes reach Save only through the status, headers
    // and body.
    const SMailTexts texts{QStringLiteral("body"),
                           QStringLiteral("subject"),
                           QStringLiteral("ann@example.com"),
                           {},
                           {}};
    // Every reader runs once for Exchange 2007 and once for Exchange 2010, with the same answer
    // each time.
    for (const int version : {ExchangeVersion::Exchange2007, ExchangeVersion::Exchange2010}) {
        OwaAnswers::SNewMailPage page;
        OwaAnswers::NewMail(version, answer.status, answer.headers, answer.body, page);
        OwaAnswers::SSavedDraft draft;
        OwaAnswers::Save(version, answer.status, answer.headers, answer.body, fuzz::AnsweredUrl(),
                         texts, draft);
        QByteArray itemId;
        QByteArray changeKey;
        OwaAnswers::Upload(version, answer.status, answer.headers, answer.body, itemId, changeKey);
        OwaAnswers::Delete(version, answer.status, answer.headers, answer.body);
        OwaAnswers::Send(version, answer.status, answer.headers, answer.body);

        // A parser helper is created for the version from the raw body. Its signature reader is
        // then tried with the flag both true and false, and all results are discarded.
        const auto parser = COwaParserHelperFactory::CreateInstance(version, answer.body);
        bool escaped = false;
        parser->isSupported(escaped);
        QByteArray signature;
        parser->getSignature(true, signature);
        parser->getSignature(false, signature);
        QString message;
        parser->getErrorMessage(message);
    }
    return 0;
}
