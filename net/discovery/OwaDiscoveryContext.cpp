#include "net/discovery/OwaDiscoveryContext.h"

#include "common/Settings.h"
#include "net/http/HttpClient.h"

bool CreateOwaHttpSession(CHttpClient& http, const QString& mailboxUrl, const QString& userName,
                          const QString& password, bool withCredentials) {
    if (!http.InitializeInternetSession()) return false;
    // A URL the client cannot parse leaves it without a server, and the connection
    // below reports that.
    http.SetURL(mailboxUrl);
    const bool connected = withCredentials ? http.InitHttpConnection(userName, password)
                                           : http.InitHttpConnection(QString(), QString());
    // A time-out of 0 would end every transfer at its first quiet moment.
    quint32 timeout = 0;
    if (GetConnectionTimeout(timeout) && timeout > 0) http.setConnectTimeout(timeout);
    return connected;
}
