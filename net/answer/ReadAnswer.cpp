/*
 * Reads the answer to the request just sent through the HTTP client, either forcing UTF-8 or going
 * by what the answer says, and then logs it as the SAnswerReading describes.
 */
#include "net/answer/ReadAnswer.h"

#include "common/Log.h"
#include "net/http/HttpClient.h"

bool ReadAnswer(CHttpClient& http, quint32& status, QString& headers, QString& body,
                const SAnswerReading& how) {
    const bool read = how.utf8 ? http.GetResponseUtf8(status, headers, body, how.readBody)
                               : http.GetResponse(status, headers, body, how.readBody);
    // With logUnread false, an unread answer leaves nothing in the log. Otherwise the headers, and
    // the body when a label is set, are logged even when the read failed.
    if (!read && !how.logUnread) return false;
    WriteLog(QLatin1String(how.headerLabel) + headers, how.context);
    if (how.bodyLabel) WriteLog(QLatin1String(how.bodyLabel) + body, how.context);
    return read;
}
