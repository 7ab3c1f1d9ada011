// The attachment upload steps of CBuildOwaMail, for both server kinds.
#include "builder/BuildOwaMail.h"

#include "builder/BuildErrorText.h"
#include "builder/attach/AttachmentFile.h"
#include "builder/attach/UploadFile.h"
#include "builder/exchange2003/Exchange2003Answers.h"
#include "builder/exchange2003/Exchange2003Drafts.h"
#include "builder/owa/OwaAnswers.h"
#include "builder/owa/OwaUploadAttHelper.h"
#include "common/Log.h"
#include "net/answer/ReadAnswer.h"

namespace {

const char kNotOwa2007or2010[] = "Invalid call. This is n ot E2007/2010.";

}  // namespace

int CBuildOwaMail::setupUploadAttachRequest(CHttpClient& http) {
    // The server kind set during discovery picks the form of the upload post.
    return bIsE2007or2010 ? setupUploadAttachRequest_E2007or2010(http)
                          : setupUploadAttachRequest_E2003(http);
}

// The URL is set before the file is opened, so a rejected URL returns with no descriptor to close.
// The part is named by the alias when there is one, otherwise by the path's base name.
int CBuildOwaMail::setupUploadAttachRequest_E2003(CHttpClient& http) {
    const char* context = "CBuildOwaMail::setupUploadAttachRequest";
    http.SetVerb("POST");
    const QString url = Exchange2003Drafts::AddAttachUrl(sNewMailLocation);
    const int urlSet = http.SetURL(url);
    WriteLog("sURL = " + url, context);
    if (!urlSet) return 0;
    http.addMimeBoundaryHeader("multipart/form-data");
    const QString name =
        sAttachAlias.isEmpty() ? AttachmentFile::DisplayName(sAttachPath, {}) : sAttachAlias;
    const int file =
        UploadFile::Open(http, sAttachPath, name, BuildErrorText::kOpeningUploadFile, sErrorText);
    // UploadFile::Open has already put the message into sErrorText and into http's lastErrorText.
    if (file < 0) return 0;
    const QByteArray headers = Exchange2003Drafts::AttachPartHeaders(
        name, AttachmentFile::ContentTypeOfDescriptor(name, file));
    WriteLog("csNewHeaders = " + QString::fromUtf8(headers), context);
    http.addSegment(file, headers.constData());
    return 1;
}

int CBuildOwaMail::setupUploadAttachRequest_E2007or2010(CHttpClient& http) {
    const char* context = "CBuildOwaMail::setupUploadAttachRequest";
    if (nExchangeVersion == 0) {
        WriteLog(kNotOwa2007or2010, context);
        return 0;
    }
    const auto helper =
        COwaUploadAttHelperFactory::CreateInstance(nExchangeVersion, sMailboxUrl, sOwaVersion);
    if (!helper) {
        WriteLog("COwaUploadAttHelper instance is NULL", context);
        return 0;
    }
    // The helper builds the post from the draft's current id, change key and item type.
    if (!helper->setupRequest(http, sItemId, sChangeKey, sItemType, sAttachPath, sAttachAlias,
                              BuildErrorText::kOpeningUploadFile, sErrorText)) {
        WriteLog("COwaUploadAttHelper::setupRequest() failed", context);
        return 0;
    }
    return 1;
}

int CBuildOwaMail::getResponseUploadAttach(CHttpClient& http) {
    const char* context = "CBuildOwaMail::getResponseUploadAttach";
    quint32 status = 0;
    QString headers;
    QString body;
    // The body is read only for 2007/2010, whose verdict also parses it.
    if (!ReadAnswer(http, status, headers, body,
                    {.context = context, .bodyLabel = "Body = ", .readBody = bIsE2007or2010 != 0}))
        return 0;
    if (!bIsE2007or2010) return Apply(http, Exchange2003Answers::Upload(status, headers));
    if (nExchangeVersion == 0) {
        WriteLog(kNotOwa2007or2010, context);
        return 0;
    }
    // The local copies start from the current identity, and whatever Upload leaves in them is
    // stored back, whether the verdict is good or not.
    QByteArray itemId = sItemId;
    QByteArray changeKey = sChangeKey;
    const SAnswerVerdict verdict =
        OwaAnswers::Upload(nExchangeVersion, status, headers, body.toUtf8(), itemId, changeKey);
    {
        // The draft's new identity is what a Cancel on the user-interface thread deletes.
        std::lock_guard lock(m_deleteMutex);
        sItemId = itemId;
        sChangeKey = changeKey;
    }
    // Apply runs only after the identity is stored, so a failed upload still leaves the newest id
    // for a deletion.
    return Apply(http, verdict);
}
