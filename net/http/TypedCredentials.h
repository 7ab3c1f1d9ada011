#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>

// What the user typed into the server or proxy password prompt, kept for the rest of the
// process the way the system's Internet layer keeps it: a later session to the same
// server or proxy (the mail build opens several) sends it again instead of asking anew.
// Memory only; nothing is written anywhere.
class CTypedCredentials {
public:
    struct Entry {
        QByteArray userName;
        QByteArray password;
    };

    static CTypedCredentials& Instance();

    // `target` names the server ("host:port") or the proxy ("proxy host:port").
    void Remember(const QString& target, const QByteArray& userName, const QByteArray& password);
    // False when nothing was typed for `target` in this process.
    bool Lookup(const QString& target, Entry& entry) const;
    void ForgetAll();

private:
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

// "host:port" of the proxy the environment names for `secure` connections; empty when none.
QString ProxyHostPort(bool secure);

// The keys under which typed credentials are kept.
QString ServerTarget(const QString& host, quint16 port);
QString ProxyTarget(bool secure);
