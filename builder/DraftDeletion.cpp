// Deleting a draft that is not going to be sent, and the answer of a silent send.
#include "builder/BuildOwaMail.h"

#include "builder/exchange2003/Exchange2003Answers.h"
#include "builder/exchange2003/Exchange2003Drafts.h"
#include "builder/owa/OwaAnswers.h"
#include "builder/owa/OwaDeleteMessageHelper.h"
#include "builder/xmlhttp/XmlHttpRequest.h"
#include "common/Log.h"

namespace {

const char kNotOwa2007or2010[] = "Invalid call. This is n ot E2007/2010.";
const char kDeleteContext[] = "CBuildOwaMail::DeleteNewMail";

const char* Outcome(bool ok) { return ok ? "succeeded" : "failed"; }

}  // namespace

// EWS drafts are handed to DeleteEwsDraftNow whatever the flag. Otherwise the worker's HTTP client
// is used only when preferHttpClient is set and bRetryAfterIsa is clear; every other call takes
// the locked XML-HTTP way below, which never touches oHttp.
void CBuildOwaMail::DeleteNewMail(bool preferHttpClient) {
    WriteLog("DeleteNewMail() started", kDeleteContext);
    if (IsEws()) {
        DeleteEwsDraftNow(preferHttpClient);
        return;
    }
    const bool throughClient = preferHttpClient && !bRetryAfterIsa;
    if (throughClient) {
        // The worker's own way; it never runs beside another use of oHttp. Whether the
        // server confirmed the deletion is kept for the failure's message.
        if (bIsE2007or2010 && !sItemId.isEmpty() && bDraftCreated)
            m_bDraftDeletionFailed = !DeleteNewMail(oHttp, true);
        // For Exchange 2000/2003 the request is sent without reading its answer, so the status is
        // read here. The || chain stops at the first failure, and any status outside 200–299 (for
        // example 404) counts as an unconfirmed deletion.
        if (!bIsE2007or2010 && !sNewMailLocation.isEmpty() && bDraftCreated) {
            quint32 status = 0;
            QString headers;
            QString body;
            m_bDraftDeletionFailed = !DeleteNewMail(oHttp, false) ||
                                     !oHttp.GetResponse(status, headers, body, false) ||
                                     status < 200 || status >= 300;
        }
        return;
    }
    // The XML-HTTP way may come from the user-interface thread while the worker runs.
    std::lock_guard lock(m_deleteMutex);
    // getResponseUploadAttach holds this same lock while it rewrites sItemId and sChangeKey, so
    // the id read here is never half-replaced by an upload on the worker.
    if (bIsE2007or2010) {
        if (sItemId.isEmpty() || !bDraftCreated) return;
        if (nExchangeVersion == 0) {
            WriteLog(kNotOwa2007or2010, kDeleteContext);
            return;
        }
        const auto helper = COwaDeleteMessageHelperFactory::CreateInstance(
            nExchangeVersion, sMailboxUrl, sOwaVersion);
        if (!helper) {
            WriteLog("COwaDeleteMessageHelper instance is NULL", kDeleteContext);
            return;
        }
        // Only a confirmed deletion clears bDraftCreated, which makes any later call return at the
        // check above; a refused one keeps the flag set and records the failure.
        if (helper->deleteMsg(sUserName, sPassword, sItemId)) {
            bDraftCreated = false;
        } else {
            m_bDraftDeletionFailed = true;
            WriteLog("COwaDeleteMessageHelper::deleteMsg() failed", kDeleteContext);
        }
        return;
    }
    if (sNewMailLocation.isEmpty() || !bDraftCreated) return;
    CXmlHttpRequest request;
    if (request.Open("DELETE", sNewMailLocation, sUserName, sPassword)) request.Send();
    // The flag is cleared whether or not Open succeeded, so this way tries the Exchange 2000/2003
    // deletion at most once and records no failure.
    bDraftCreated = false;
}

// Returns 1 only when the request was set up and sent and, with readAnswer, the answer was
// accepted. Without readAnswer the answer is left on http for the caller to read, as the Exchange
// 2000/2003 branch of DeleteNewMail(bool) does.
int CBuildOwaMail::DeleteNewMail(CHttpClient& http, bool readAnswer) {
    if (IsEws()) return DeleteEwsDraft(http);
    WriteLog("Starts\n", kDeleteContext);
    int ok = setupDeleteNewMailRequest(http);
    WriteLog(QString::asprintf("setupDeleteNewMailRequest %s\n", Outcome(ok)), kDeleteContext);
    if (!ok) return 0;
    WriteLog("[SendRequest]");
    ok = sendRequest(http, false);
    WriteLog(QString::asprintf("[DeleteNewMail] sendRequest %s\n", Outcome(ok)));
    if (ok && readAnswer) {
        ok = getResponseDeleteNewMail(http);
        WriteLog(QString::asprintf("[DeleteNewMail] ends. Function %s\n", Outcome(ok)));
    }
    return ok;
}

int CBuildOwaMail::setupDeleteNewMailRequest(CHttpClient& http) {
    const char* context = "CBuildOwaMail::setupDeleteNewMailRequest";
    if (!bIsE2007or2010) {
        // Request state is cleared before the location check, so even an empty location leaves
        // http holding nothing from an earlier post.
        http.CleanReqInfo();
        if (sNewMailLocation.isEmpty()) return 0;
        http.SetVerb("DELETE");
        const int ok = http.SetURL(sNewMailLocation);
        if (ok) http.SetReferer(Exchange2003Drafts::NewMailUrl(sDraftsFolderUrl, sMailboxUrl));
        return ok;
    }
    if (nExchangeVersion == 0) {
        WriteLog(kNotOwa2007or2010, context);
        return 0;
    }
    const auto helper =
        COwaDeleteMessageHelperFactory::CreateInstance(nExchangeVersion, sMailboxUrl, sOwaVersion);
    if (!helper) {
        WriteLog("COwaDeleteMessageHelper instance is NULL", context);
        return 0;
    }
    if (!helper->setupRequest(http, sItemId)) {
        WriteLog("COwaDeleteMessageHelper::setupRequest() failed", context);
        return 0;
    }
    return 1;
}

int CBuildOwaMail::getResponseDeleteNewMail(CHttpClient& http) {
    quint32 status = 0;
    QString headers;
    QString body;
    // The body is read only for 2007/2010; the Exchange 2000/2003 verdict needs just the status
    // and headers.
    const int read = http.GetResponse(status, headers, body, bIsE2007or2010);
    WriteLog("[getResponseDeleteNewMail] Headers = " + headers);
    if (!read) return 0;
    if (!bIsE2007or2010) return Apply(http, Exchange2003Answers::Delete(status, headers));
    if (nExchangeVersion == 0) {
        WriteLog(kNotOwa2007or2010, "CBuildOwaMail::getResponseDeleteNewMail");
        return 0;
    }
    return Apply(http, OwaAnswers::Delete(nExchangeVersion, status, headers, body.toUtf8()));
}

int CBuildOwaMail::getResponseSendMail(CHttpClient& http) {
    quint32 status = 0;
    QString headers;
    QString body;
    if (!http.GetResponse(status, headers, body, bIsE2007or2010)) return 0;
    SAnswerVerdict verdict;
    if (!bIsE2007or2010) {
        verdict = Exchange2003Answers::Send(status, headers);
    } else if (nExchangeVersion == 0) {
        WriteLog(kNotOwa2007or2010, "CBuildOwaMail::getResponseSendMail");
        return 0;
    } else {
        verdict = OwaAnswers::Send(nExchangeVersion, status, headers, body.toUtf8());
    }
    // A good answer returns at once without passing through Apply, so sErrorText is touched only
    // on failure.
    if (verdict.bOk) return 1;
    return Apply(http, verdict);
}
