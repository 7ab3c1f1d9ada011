// The Exchange 2003 answers of the mail build: the drafts folder PROPFIND, the new-mail
// location, the name check and the command posts' answers.
#include "FuzzInput.h"
#include "builder/exchange2003/Exchange2003Answers.h"
#include "builder/exchange2003/Exchange2003Drafts.h"

// Runs once before any input, so the XDG variables point at a private folder before any answer
// reader looks for a file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Answer answer = fuzz::SplitAnswer(data, size);
    const QString body = QString::fromUtf8(answer.body);
    // Both flag arguments take the same value, so the drafts reader is tried with both false and
    // with both true, but never with one set and the other clear.
    for (const bool wanted : {false, true}) {
        Exchange2003Drafts::SDraftsFolderAnswer folder;
        Exchange2003Answers::DraftsFolder(answer.status, body, wanted, wanted, folder);
        // The drafts helpers only ever see an address that the answer reader itself produced.
        if (!folder.sDraftsFolderUrl.isEmpty()) {
            Exchange2003Drafts::DraftsFolder(folder.sDraftsFolderUrl, fuzz::AnsweredUrl());
            Exchange2003Drafts::NewMailUrl(folder.sDraftsFolderUrl, fuzz::AnsweredUrl());
        }
    }
    Exchange2003Answers::NewMailProbe(answer.status, answer.headers);
    QString location;
    // MsgId and AddAttachUrl are only reached when Save reports bOk, and they take the location
    // Save read from the headers.
    if (Exchange2003Answers::Save(answer.status, answer.headers, location).bOk) {
        Exchange2003Drafts::MsgId(location);
        Exchange2003Drafts::AddAttachUrl(location);
    }
    Exchange2003Answers::Upload(answer.status, answer.headers);
    Exchange2003Answers::Delete(answer.status, answer.headers);
    Exchange2003Answers::Send(answer.status, answer.headers);
    // CheckNames reads the decoded body, while the command-post readers before it look at the
    // status and headers only.
    Exchange2003Answers::CheckNames(answer.status, body);
    return 0;
}
