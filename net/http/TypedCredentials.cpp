/*
 * Keeps typed user names and passwords in one process-wide table, keyed by a lower-cased target
 * string, with a mutex held on every call. ServerTarget and ProxyTarget build those keys;
 * ProxyTarget builds its key from the proxy that environment variables name.
 */
#include "net/http/TypedCredentials.h"

#include <QUrl>
#include <span>

CTypedCredentials& CTypedCredentials::Instance() {
    static CTypedCredentials credentials;
    return credentials;
}

void CTypedCredentials::Remember(const QString& target, const QByteArray& userName,
                                 const QByteArray& password) {
    std::lock_guard lock(m_mutex);
    // Keys are lower-cased here and in Lookup, so "Mail:443" and "mail:443" share one entry; a new
    // key starts with an empty entry.
    Entry& entry = m_entries[target.toLower()];
    // Overwrites the bytes of the password being replaced before the new one is assigned.
    entry.password.fill('\0');
    entry.userName = userName;
    entry.password = password;
}

bool CTypedCredentials::Lookup(const QString& target, Entry& entry) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(target.toLower());
    if (found == m_entries.constEnd()) return false;
    entry = *found;
    return true;
}

void CTypedCredentials::ForgetAll() {
    std::lock_guard lock(m_mutex);
    for (Entry& entry : m_entries) entry.password.fill('\0');
    m_entries.clear();
}

// "host:port" of the proxy the environment names for `secure` connections.
QString ProxyHostPort(bool secure) {
    static constexpr const char* kSecureNames[] = {"https_proxy", "HTTPS_PROXY"};
    static constexpr const char* kPlainNames[] = {"http_proxy"};
    const auto names = secure ? std::span<const char* const>(kSecureNames)
                              : std::span<const char* const>(kPlainNames);
    // Names are tried in order and the first non-empty value wins, so https_proxy beats
    // HTTPS_PROXY; plain connections read only http_proxy.
    for (const char* name : names) {
        const QString value = QString::fromLocal8Bit(qgetenv(name));
        if (value.isEmpty()) continue;
        const QUrl url = QUrl::fromUserInput(value);
        return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(1080));
    }
    return {};
}

QString ServerTarget(const QString& host, quint16 port) {
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString ProxyTarget(bool secure) { return QStringLiteral("proxy ") + ProxyHostPort(secure); }
