/*
 * Keeps a diagnostic log for the process. Each entry has its secrets redacted, gets a time stamp
 * and CRLF line ends, and joins a pending buffer that is then written as UTF-16LE to the file set
 * up by OpenLog. The CLogs singleton guards the path, the pending text, the clock and the on-flag
 * with one mutex. Nothing is written until OpenLog has set a path; OpenLog also empties an
 * existing file that has grown too large. Each write opens the file, appends and closes it,
 * lending the owner's write bit meanwhile, and pending text stays in memory while the file cannot
 * be opened.
 */
#include "common/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Paths.h"

namespace {

const QString kRedacted = QStringLiteral("<redacted>");
// Entries held back while the file cannot be opened (UTF-16 code units, 2 MiB).
constexpr qsizetype kMaxPendingChars = kLogTrimSize;

// Windows log files are written whatever their "read-only" attribute says; here the
// owner's write bit is lent for the write and given back after it.
class CWritableForWrite {
public:
    // Only the permission bits are kept, and chmod runs only when the owner's write bit is
    // missing. When the file does not exist yet, nothing is changed and nothing is restored.
    explicit CWritableForWrite(const QByteArray& path) : m_path(path) {
        struct stat info {};
        if (::stat(m_path.constData(), &info) == 0) {
            m_mode = info.st_mode & 07777;
            m_changed =
                (m_mode & S_IWUSR) == 0 && ::chmod(m_path.constData(), m_mode | S_IWUSR) == 0;
        }
    }
    ~CWritableForWrite() {
        if (m_changed) ::chmod(m_path.constData(), m_mode);
    }

private:
    QByteArray m_path;
    mode_t m_mode = 0;
    bool m_changed = false;
};

// Loops until every byte is written, because write may take fewer bytes than asked. A call
// interrupted by a signal is retried; any other error returns false.
bool WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Writes the low byte of each UTF-16 unit first, so "A" gives 41 00. A surrogate pair stays as its
// two units.
QByteArray ToUtf16Le(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Replaces the value after each cookie's '=' with the marker and keeps the name; a pair without
// '=' becomes the marker alone. For example, "a=1; b=2" gives "a=<redacted>; b=<redacted>". With
// onlyFirstPair only the first pair changes, so "sid=x; Path=/" gives "sid=<redacted>; Path=/".
QString RedactCookiePairs(const QString& value, bool onlyFirstPair) {
    QStringList pairs = value.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (onlyFirstPair && i > 0) break;
        const qsizetype equals = pairs[i].indexOf(QLatin1Char('='));
        pairs[i] =
            equals < 0 ? QLatin1Char(' ') + kRedacted : pairs[i].left(equals + 1) + kRedacted;
        // Trimming removes the leading space that a first pair without '=' would otherwise get, so
        // "secret" gives "<redacted>".
        if (i == 0) pairs[i] = pairs[i].trimmed();
    }
    return pairs.join(QLatin1Char(';'));
}

}  // namespace

QString RedactSecrets(const QString& message) {
    // The lookbehind stops a match inside a longer word such as "XAuthorization". Group 3 runs to
    // the end of the line, so the whole value of one header line is replaced.
    static const QRegularExpression header(
        QStringLiteral("(?<![A-Za-z0-9])(Proxy-Authorization|Authorization|Set-Cookie|Cookie)"
                       "([ \\t]*:[ \\t]*)([^\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches a field name that ends in password, passwd or pwd, with any prefix such as
    // new_password, and its value up to the next '&' or line end. For example, "user=a&pwd=s&x=1"
    // gives "user=a&pwd=<redacted>&x=1".
    static const QRegularExpression formPassword(
        QStringLiteral("(?<![A-Za-z0-9_])([A-Za-z0-9_]*(?:password|passwd|pwd))=([^&\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);

    QString result;
    qsizetype last = 0;
    auto matches = header.globalMatch(message);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString name = match.captured(1);
        const QString value = match.captured(3);
        QString replacement;
        // An empty value stays empty instead of being marked.
        if (value.isEmpty())
            replacement = value;
        else if (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
            replacement = RedactCookiePairs(value, false);
        else if (name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0)
            replacement = RedactCookiePairs(value, true);
        else
            replacement = kRedacted;
        // The text between matches, header name and separator included, is copied unchanged.
        result += QStringView(message).mid(last, match.capturedStart(3) - last);
        result += replacement;
        last = match.capturedEnd(3);
    }
    result += QStringView(message).mid(last);

    QString out;
    last = 0;
    // The form pass runs on the output of the header pass, so both kinds of redaction apply to one
    // message.
    auto passwords = formPassword.globalMatch(result);
    while (passwords.hasNext()) {
        const auto match = passwords.next();
        out += QStringView(result).mid(last, match.capturedStart(2) - last);
        out += kRedacted;
        last = match.capturedEnd(2);
    }
    out += QStringView(result).mid(last);
    return out;
}

QString FormatLogEntry(const QString& message, const char* context, const QDateTime& time) {
    QString text = RedactSecrets(message);
    // Line ends are turned into LF first, so existing CRLF pairs are not doubled: "a\r\nb\nc"
    // becomes "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QString stamp = time.toString(QStringLiteral("MM/dd/yy HH:mm:ss.zzz"));
    // The context goes through the same redaction as the message.
    if (context)
        return QStringLiteral("\r\n[%1] <=== %2 ===> %3\r\n\r\n")
            .arg(stamp, RedactSecrets(QString::fromUtf8(context)), text);
    return QStringLiteral("\r\n[%1] <===> %2\r\n\r\n").arg(stamp, text);
}

CLogs& CLogs::Instance() {
    // A function-local static, created on first use; C++ makes its initialization thread-safe.
    static CLogs logs;
    return logs;
}

bool CLogs::OpenLog(const QString& folder, const QString& fileName) {
    std::lock_guard lock(m_mutex);
    m_sLogFilePath = folder;
    // An empty folder switches logging off and leaves the path empty, so WriteLog keeps nothing.
    m_bOn = !m_sLogFilePath.isEmpty();
    if (m_sLogFilePath.isEmpty()) return false;
    if (!m_sLogFilePath.endsWith(QLatin1Char('/'))) m_sLogFilePath += QLatin1Char('/');
    m_sLogFilePath += fileName.isEmpty() ? QLatin1String(kLogFileName) : fileName;

    const QByteArray path = QFile::encodeName(m_sLogFilePath);
    // A missing file is not created here; the first WriteLog creates it.
    if (::access(path.constData(), F_OK) != 0) return true;
    CWritableForWrite writable(path);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // No rotation and no backup: an oversized log simply starts again.
    if (::fstat(fd, &info) == 0 && info.st_size > kLogTrimSize) (void)::ftruncate(fd, 0);
    ::close(fd);
    return true;
}

void CLogs::WriteLog(const QString& message, const char* context) {
    std::lock_guard lock(m_mutex);
    // With logging off nothing is kept: a run without a log would otherwise hold every
    // entry (and the secrets among them) in memory to the end.
    if (m_sLogFilePath.isEmpty()) return;
    // When a test clock is set, it replaces the wall clock for the time stamp.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    // The entry is added after any text left from failed writes, so entries reach the file in
    // order.
    m_sPendingText += FormatLogEntry(message, context, now);

    CreatePrivateFolderPath(QFileInfo(m_sLogFilePath).absolutePath());
    const QByteArray path = QFile::encodeName(m_sLogFilePath);
    CWritableForWrite writable(path);
    // Created with mode 0600, so only the owner can read it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept, and written with the next entry that can be written; a log that stays
        // unwritable must not grow the process without bound, so only the newest
        // entries are kept.
        if (m_sPendingText.size() > kMaxPendingChars)
            m_sPendingText.remove(0, m_sPendingText.size() - kMaxPendingChars);
        return;
    }
    // Writing at offset 0 puts the byte-order mark into a new, empty file and rewrites the same
    // two bytes of an existing one. The seek to the end then makes the entries append.
    static const char kBom[] = {'\xFF', '\xFE'};
    bool ok = ::pwrite(fd, kBom, 2, 0) == 2 && ::lseek(fd, 0, SEEK_END) >= 0;
    const QByteArray bytes = ToUtf16Le(m_sPendingText);
    ok = ok && WriteAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
    // The pending text is cleared only when all of it was written; otherwise it is kept for the
    // next entry.
    if (ok) m_sPendingText.clear();
}

QString CLogs::LogFilePath() const {
    std::lock_guard lock(m_mutex);
    return m_sLogFilePath;
}

void CLogs::ResetForTesting() {
    std::lock_guard lock(m_mutex);
    m_sLogFilePath.clear();
    m_sPendingText.clear();
    m_clock = nullptr;
    m_bOn = false;
}

void CLogs::SetClockForTesting(std::function<QDateTime()> clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

bool GetUserDataFolder(QString& folder) {
    // Cleared first, so a failure leaves the folder empty.
    folder.clear();
    QString path = XdgStateHome();
    if (path.isEmpty()) return false;
    // The log may hold addresses and mail texts: its folders are the user's alone.
    path += QLatin1String(kCompanyFolderName) + QLatin1Char('/');
    // Each folder level is created in turn, and a failure at either level returns false.
    if (!CreatePrivateFolderPath(path)) return false;
    path += QLatin1String(kProductFolderName) + QLatin1Char('/');
    if (!CreatePrivateFolderPath(path)) return false;
    folder = path;
    return true;
}

bool OpenLog(const QString& folder, const QString& fileName) {
    return CLogs::Instance().OpenLog(folder, fileName);
}

void WriteLog(const QString& message, const char* context) {
    CLogs::Instance().WriteLog(message, context);
}
