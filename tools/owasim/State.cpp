/*
 * Keeps the simulator's shared state behind mMutex: sessions with their cadata and canary,
 * one-shot tokens scoped by purpose, the draft, sent and deleted lists, and the request log that
 * dump renders as JSON. Every token and id draws its bytes from one process-wide source, either
 * the system generator or a seeded one, which is guarded by its own mutex. With deterministic
 * tokens, newSession reseeds that source, so each sign-in yields the same id and cadata as the one
 * before.
 */
#include "State.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace owasim {

namespace {

QJsonObject draftJson(const Draft& d) {
    QJsonObject o;
    // Empty id, changeKey and location are omitted, while the address, subject and body fields are
    // written even when empty.
    if (!d.id.isEmpty()) o["id"] = QString::fromLatin1(d.id);
    if (!d.changeKey.isEmpty()) o["changeKey"] = QString::fromLatin1(d.changeKey);
    if (!d.location.isEmpty()) o["location"] = QString::fromUtf8(d.location);
    o["to"] = QString::fromUtf8(d.to);
    o["cc"] = QString::fromUtf8(d.cc);
    o["bcc"] = QString::fromUtf8(d.bcc);
    o["subject"] = QString::fromUtf8(d.subject);
    o["body"] = QString::fromUtf8(d.body);
    o["bodyFormat"] = QString::fromLatin1(d.bodyFormat);
    QJsonArray attachments;
    for (const Attachment& a : d.attachments) {
        QJsonObject ao;
        ao["name"] = QString::fromUtf8(a.name);
        ao["contentType"] = QString::fromUtf8(a.contentType);
        // Sizes go in as doubles because QJsonValue stores numbers as doubles.
        ao["size"] = double(a.size);
        ao["sha256"] = QString::fromLatin1(a.sha256);
        attachments.append(ao);
    }
    o["attachments"] = attachments;
    return o;
}

QJsonArray draftsJson(const QList<Draft>& list) {
    QJsonArray a;
    for (const Draft& d : list) a.append(draftJson(d));
    return a;
}

// The source of every token and id: the system's, or with deterministic tokens a fixed
// sequence that each sign-in starts again.
struct TokenSource {
    // Guards both the flag and the seeded generator separately from State's own mutex, since
    // randomByte is also reached without that lock.
    QMutex mutex;
    bool deterministic = false;
    QRandomGenerator seeded;
};

TokenSource& tokenSource() {
    static TokenSource source;
    return source;
}

constexpr quint32 kDeterministicSeed = 0x4b50u;

char randomByte() {
    TokenSource& source = tokenSource();
    QMutexLocker lock(&source.mutex);
    // bounded(256) yields 0 to 255, so every byte value is possible.
    if (source.deterministic) return char(source.seeded.bounded(256));
    return char(QRandomGenerator::system()->bounded(256));
}

}  // namespace

// Reseeds on every call, so switching on, or on again, restarts the fixed sequence from its
// beginning.
void State::setDeterministicTokens(bool on) {
    TokenSource& source = tokenSource();
    QMutexLocker lock(&source.mutex);
    source.deterministic = on;
    source.seeded.seed(kDeterministicSeed);
}

// Each byte becomes two hex digits: 16 bytes give a 32-character session id.
QByteArray State::randomToken(int bytes) {
    QByteArray raw(bytes, '\0');
    for (char& c : raw) c = randomByte();
    return raw.toHex();
}

// Exchange item ids are base64; the fixed leading bytes make every id carry '+' and '/',
// and the odd length its '=' padding, so a client that forgets to encode them shows.
QByteArray State::newItemId() {
    // 3 fixed bytes, 6 fixed characters and 29 random bytes make 38 bytes, which encode to 52
    // base64 characters ending in a single '='.
    QByteArray raw("\xfb\xff\xbf", 3);
    raw += "RgAAAA";
    for (int i = 0; i < 29; ++i) raw += randomByte();
    return raw.toBase64();
}

QByteArray State::newSession(const QByteArray& user, const QByteArray& host) {
    QMutexLocker lock(&mMutex);
    {
        TokenSource& source = tokenSource();
        QMutexLocker sourceLock(&source.mutex);
        if (source.deterministic) source.seeded.seed(kDeterministicSeed);
    }
    const QByteArray id = randomToken(16);
    // The cadata is a further 24 random bytes (48 hex characters), which session() requires
    // alongside the id.
    mSessions.insert(id, Session{id, user, randomToken(24), {}, host});
    return id;
}

std::optional<Session> State::session(const QByteArray& id, const QByteArray& cadata) const {
    QMutexLocker lock(&mMutex);
    auto it = mSessions.find(id);
    // An empty id never matches, and a known id with the wrong cadata is refused as if it were
    // unknown.
    if (id.isEmpty() || it == mSessions.end() || it->cadata != cadata) return std::nullopt;
    return *it;
}

QByteArray State::sessionCadata(const QByteArray& id) const {
    QMutexLocker lock(&mMutex);
    // An unknown id yields the cadata of a default Session.
    return mSessions.value(id).cadata;
}

void State::setCanary(const QByteArray& id, const QByteArray& canary) {
    QMutexLocker lock(&mMutex);
    auto it = mSessions.find(id);
    // Unknown ids are ignored.
    if (it != mSessions.end()) it->canary = canary;
}

QByteArray State::issueToken(const QByteArray& purpose, const QByteArray& value) {
    QMutexLocker lock(&mMutex);
    const QByteArray token = randomToken(20);
    // The key joins purpose and token with a newline, so the same token string under another
    // purpose is a separate entry.
    mTokens.insert(purpose + '\n' + token, value);
    return token;
}

// A token can be taken once: a successful lookup erases it, so a second call with it gets nothing,
// whereas hasToken checks without consuming.
std::optional<QByteArray> State::takeToken(const QByteArray& purpose, const QByteArray& token) {
    QMutexLocker lock(&mMutex);
    auto it = mTokens.find(purpose + '\n' + token);
    if (token.isEmpty() || it == mTokens.end()) return std::nullopt;
    const QByteArray value = *it;
    mTokens.erase(it);
    return value;
}

bool State::hasToken(const QByteArray& purpose, const QByteArray& token) const {
    QMutexLocker lock(&mMutex);
    return !token.isEmpty() && mTokens.contains(purpose + '\n' + token);
}

void State::addDraft(Draft d) {
    QMutexLocker lock(&mMutex);
    mDrafts.append(std::move(d));
}

std::optional<Draft> State::draftById(const QByteArray& id) const {
    QMutexLocker lock(&mMutex);
    for (const Draft& d : mDrafts)
        if (!id.isEmpty() && d.id == id) return d;
    return std::nullopt;
}

std::optional<Draft> State::draftByLocation(const QByteArray& location) const {
    QMutexLocker lock(&mMutex);
    for (const Draft& d : mDrafts)
        if (!location.isEmpty() && d.location.compare(location, Qt::CaseInsensitive) == 0) return d;
    return std::nullopt;
}

bool State::locationTaken(const QByteArray& location) const {
    QMutexLocker lock(&mMutex);
    // Sent and deleted items are searched too, so a location that was used once stays taken.
    for (const QList<Draft>* list : {&mDrafts, &mSent, &mDeleted})
        for (const Draft& d : *list)
            if (d.location.compare(location, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void State::updateDraft(const Draft& d) {
    QMutexLocker lock(&mMutex);
    // Every draft with the same id is overwritten; an unknown id changes nothing.
    for (Draft& existing : mDrafts)
        if (existing.id == d.id) existing = d;
}

// Moves the first draft with this id to the sent or deleted list, and returns false when no draft
// has it.
bool State::moveDraft(const QByteArray& id, bool toSent) {
    QMutexLocker lock(&mMutex);
    for (int i = 0; i < mDrafts.size(); ++i) {
        if (mDrafts[i].id != id) continue;
        (toSent ? mSent : mDeleted).append(mDrafts.takeAt(i));
        return true;
    }
    return false;
}

void State::log(const LogEntry& entry) {
    QMutexLocker lock(&mMutex);
    mLog.append(entry);
}

QList<LogEntry> State::requestLog() const {
    QMutexLocker lock(&mMutex);
    return mLog;
}

QJsonObject State::dump(const QByteArray& frontEnd) const {
    QMutexLocker lock(&mMutex);
    QJsonObject root;
    root["frontEnd"] = QString::fromLatin1(frontEnd);
    root["drafts"] = draftsJson(mDrafts);
    root["sent"] = draftsJson(mSent);
    root["deleted"] = draftsJson(mDeleted);
    QJsonArray requests;
    for (const LogEntry& e : mLog) {
        QJsonObject o;
        o["time"] = e.time.toString(Qt::ISODateWithMs);
        o["method"] = QString::fromLatin1(e.method);
        o["target"] = QString::fromUtf8(e.target);
        o["step"] = QString::fromLatin1(e.step);
        o["status"] = e.status;
        QJsonObject headers;
        for (const auto& h : e.headers)
            headers[QString::fromLatin1(h.first)] = QString::fromUtf8(h.second);
        o["headers"] = headers;
        o["bodySize"] = double(e.bodySize);
        if (!e.rejection.isEmpty()) o["rejection"] = QString::fromUtf8(e.rejection);
        if (!e.fault.isEmpty()) o["fault"] = QString::fromLatin1(e.fault);
        if (!e.fields.isEmpty()) {
            QJsonObject fields;
            for (const auto& f : e.fields)
                fields[QString::fromLatin1(f.first)] = QString::fromUtf8(f.second);
            o["fields"] = fields;
        }
        // Each request's body is included as base64 only when mRecordBodies is set; rejection,
        // fault and fields appear only when they are non-empty.
        if (mRecordBodies) o["bodyBase64"] = QString::fromLatin1(e.body.toBase64());
        requests.append(o);
    }
    root["requests"] = requests;
    return root;
}

}  // namespace owasim
