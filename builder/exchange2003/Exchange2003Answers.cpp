/*
 * Turns the status codes of the Exchange 2000/2003 steps, plus the body for the drafts query and
 * the name check, into SAnswerVerdict values that the builder applies. The probe, upload and
 * delete steps share Expect200, which pairs a success or unexpected-status text with the raw
 * headers. The save step must answer 302 and also yield the draft's address, which the later steps
 * depend on. The send step keeps its verdict text empty on success so the caller's error text
 * survives.
 */
#include "builder/exchange2003/Exchange2003Answers.h"

#include "builder/BuildErrorText.h"
#include "common/Language.h"
#include "common/Log.h"

using namespace BuildErrorText;

namespace Exchange2003Answers {

namespace {

// Steps whose only good answer is 200.
SAnswerVerdict Expect200(unsigned long status, const QString& headers, int failureText,
                         int successText) {
    // Any other 2xx code, such as 201 or 204, counts as a failure here.
    const bool ok = status == 200;
    return Verdict(ok, ok ? Success(successText, status) : UnexpectedStatus(failureText, status),
                   headers);
}

}  // namespace

// A status other than 207 is refused before the body is read, and only the error text is set on
// the verdict.
SAnswerVerdict DraftsFolder(unsigned long status, const QString& body, bool insertSignature,
                            bool useOwaFont, Exchange2003Drafts::SDraftsFolderAnswer& answer) {
    SAnswerVerdict verdict;
    if (status != 207) {
        verdict.sErrorText = LoadText(kResponseError);
        return verdict;
    }
    // Success depends only on a drafts folder address being found; the signature and font are
    // filled in if wanted but are never required.
    verdict.bOk =
        Exchange2003Drafts::ReadDraftsFolderAnswer(body, insertSignature, useOwaFont, answer);
    const char* context = "CBuildOwaMail::getResponseQueryDraftsFolderName";
    // This is logged even when the address is empty, so an empty value in the log together with
    // the next line marks the failure.
    WriteLog("Drafts Folder = " + answer.sDraftsFolderUrl, context);
    if (!verdict.bOk) WriteLog("Drafts Folder is empty ", context);
    return verdict;
}

SAnswerVerdict NewMailProbe(unsigned long status, const QString& headers) {
    return Expect200(status, headers, kNewMailFailed, kNewMailDone);
}

SAnswerVerdict Save(unsigned long status, const QString& headers, QString& newMailLocation) {
    // The server redirects to the new item; anything else means no draft was made.
    const bool redirected = status == 302;
    if (!redirected) WriteLog("getResponseSaveNewMail Header = " + headers);
    SAnswerVerdict verdict = Verdict(
        redirected, redirected ? Success(kSaveDone, status) : UnexpectedStatus(kSaveFailed, status),
        headers);
    verdict.sErrorText += BodyPart(QString());
    if (!redirected) return verdict;

    const char* context = "CBuildOwaMail::GetNewMailLocation";
    // A 302 whose Location has no ".EML" address is still a failure, because the checknames, send
    // and attach posts cannot name the draft without it.
    if (Exchange2003Drafts::GetNewMailLocation(headers, newMailLocation)) {
        WriteLog("New Mail Location = " + newMailLocation, context);
    } else {
        WriteLog("Fail to find New Mail Location, Header=" + headers, context);
        verdict.bOk = false;
        verdict.sErrorText = LoadText(kDataTransferError);
        // Both texts are set to the same message, replacing the ones the redirect verdict had
        // built.
        verdict.sLastErrorText = verdict.sErrorText;
    }
    WriteLog("Ends", context);
    return verdict;
}

SAnswerVerdict Upload(unsigned long status, const QString& headers) {
    SAnswerVerdict verdict = Expect200(status, headers, kUploadFailed, kUploadDone);
    verdict.sErrorText += BodyPart(QString());
    return verdict;
}

SAnswerVerdict Delete(unsigned long status, const QString& headers) {
    return Expect200(status, headers, kDeleteFailed, kDeleteDone);
}

SAnswerVerdict Send(unsigned long status, const QString& headers) {
    // The std::nullopt leaves the last-error text unchanged, and the empty text leaves the
    // builder's sErrorText as it was.
    if (status == 200) return SAnswerVerdict{true, QString(), std::nullopt};
    WriteLog("getResponseSendMail Header = " + headers);
    return Verdict(false, UnexpectedStatus(kSendFailed, status), headers);
}

// Both the status and the resolved mark are required; a 200 answer that still lists unresolved
// names gives false.
bool CheckNames(unsigned long status, const QString& body) {
    return status == 200 && Exchange2003Drafts::AllNamesResolved(body);
}

}  // namespace Exchange2003Answers
