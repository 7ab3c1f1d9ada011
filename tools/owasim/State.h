#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <optional>

#include "HttpMessage.h"

namespace owasim {

struct Attachment {
    QByteArray name;
    QByteArray contentType;
    qint64 size = 0;
    QByteArray sha256;  // hexadecimal
};

struct Draft {
    QByteArray id;         // OWA 2007/2010 item id (base64, holds '+', '/' and '=')
    QByteArray changeKey;  // changes with every save and upload
    QByteArray location;   // OWA 2003: absolute path of the .EML item
    QByteArray to, cc, bcc, subject, body;
    QByteArray bodyFormat;  // "html" or "text"
    QList<Attachment> attachments;
};

struct Session {
    QByteArray id;
    QByteArray user;
    QByteArray cadata;
    QByteArray canary;  // UserContext value once the start page was served
    QByteArray host;    // host name the session cookies belong to
};

struct LogEntry {
    QDateTime time{};
    QByteArray method{};
    QByteArray target{};
    QByteArray step{};
    int status = 0;  // 0: no HTTP answer was written
    HeaderList headers{};
    qint64 bodySize = 0;
    QByteArray rejection{};
    QByteArray fault{};
    HeaderList fields{};
    // With recorded bodies only; password fields of sign-in forms masked.
    QByteArray body{};
};

// Everything the simulator remembers; one lock, as the traffic is tiny.
class State {
public:
    QByteArray newSession(const QByteArray& user, const QByteArray& host);
    std::optional<Session> session(const QByteArray& id, const QByteArray& cadata) const;
    QByteArray sessionCadata(const QByteArray& id) const;
    void setCanary(const QByteArray& id, const QByteArray& canary);

    // ISA and Office 365 one-time values.
    QByteArray issueToken(const QByteArray& purpose, const QByteArray& value);
    std::optional<QByteArray> takeToken(const QByteArray& purpose, const QByteArray& token);
    bool hasToken(const QByteArray& purpose, const QByteArray& token) const;

    void addDraft(Draft d);
    std::optional<Draft> draftById(const QByteArray& id) const;
    std::optional<Draft> draftByLocation(const QByteArray& location) const;
    bool locationTaken(const QByteArray& location) const;
    void updateDraft(const Draft& d);
    bool moveDraft(const QByteArray& id, bool toSent);  // to sent or to deleted items

    void log(const LogEntry& entry);
    QList<LogEntry> requestLog() const;
    // Tests that show whole requests keep each request's body in the log.
    void setRecordBodies(bool on) { mRecordBodies = on; }
    bool recordsBodies() const { return mRecordBodies; }

    QJsonObject dump(const QByteArray& frontEnd) const;

    // With deterministic tokens, every newSession restarts the sequence these draw from.
    static void setDeterministicTokens(bool on);
    static QByteArray randomToken(int bytes);
    static QByteArray newItemId();

private:
    mutable QMutex mMutex;
    QMap<QByteArray, Session> mSessions;
    QMap<QByteArray, QByteArray> mTokens;  // purpose + '\n' + token -> value
    QList<Draft> mDrafts, mSent, mDeleted;
    QList<LogEntry> mLog;
    bool mRecordBodies = false;
};

}  // namespace owasim
