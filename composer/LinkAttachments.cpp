/*
 * Checks the files a mailto link names and attaches the ones the user agrees to. CheckLinkFile
 * turns each given text into a local path, then cleans, canonicalises and stats it; the first test
 * that fails clears the path and records a reason. AttachConfirmedLinkFiles runs that check over
 * every name, reports all refusals in one message, then asks once about every file that passed,
 * adding them only on yes. Every outcome is logged, and files left out after the prompt are named
 * on standard error.
 */
#include "composer/LinkAttachments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

#include "common/Log.h"
#include "common/UserInterfacePort.h"

namespace {

constexpr const char* kContext = "LinkAttachments";

constexpr const char* kRefusedRemote = "is not a local file";
constexpr const char* kRefusedMissing = "does not exist";
constexpr const char* kRefusedSystem = "is a system file";
constexpr const char* kRefusedFolder = "is a folder";
constexpr const char* kRefusedSpecial = "is not a regular file";
constexpr const char* kRefusedUnreadable = "cannot be read";
constexpr const char* kRefusedMessage =
    "These files that the mail link asks to attach are not attached:\n";
constexpr const char* kRefusedLine = "%1 (%2)\n";
constexpr const char* kNotAttachedNote = "kpcompose: not attached, as nobody confirmed it: %1\n";

QString Text(const char* text) { return QString::fromUtf8(text); }

// Files of the kernel's own file systems are no documents, and reading some has effects.
bool IsSystemPath(const QString& path) {
    // The folder must match exactly or be followed by a slash, so "/dev/null" is a system path but
    // "/devices/x" is not.
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const QString folder = QString::fromLatin1(root);
        if (path == folder || path.startsWith(folder + u'/')) return true;
    }
    return false;
}

// "file:///p", "file://localhost/p" and "file:/p" name the local path p; a host other than
// localhost, or any other scheme, names a file elsewhere. Empty `path` with `remote` false:
// the text is no URI but a path.
void ReadFileUri(const QString& text, QString& path, bool& remote) {
    path.clear();
    remote = false;
    // Any text that opens with a letter, then letters, digits, "+", "." or "-", then a colon,
    // counts as a URI, so a relative name such as "notes:1" is read as a URI and not as a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(text).hasMatch()) return;
    if (!text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        remote = true;
        return;
    }
    QString rest = text.mid(5);
    if (rest.startsWith(QStringLiteral("//"))) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        const QString host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive)) {
            remote = true;
            return;
        }
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    // A path after "file:" that is not absolute, such as "file:tmp/a", is refused as remote.
    if (!rest.startsWith(u'/')) {
        remote = true;
        return;
    }
    path = rest;
}

// Takes the file by value and keeps `given`, so the report can still name what the link asked for.
LinkFile Refused(LinkFile file, const char* reason) {
    file.path.clear();
    file.refusal = Text(reason);
    return file;
}

}  // namespace

LinkFile CheckLinkFile(const QString& given) {
    LinkFile file{.given = given};
    QString path;
    bool remote = false;
    ReadFileUri(given, path, remote);
    if (remote) return Refused(file, kRefusedRemote);
    // An empty path with `remote` false means the text was a plain path; a relative one is
    // resolved against the current folder.
    if (path.isEmpty()) {
        path = QDir::isAbsolutePath(given) ? given : QDir::current().absoluteFilePath(given);
    } else if (!QFileInfo::exists(path)) {
        // A file URI is percent-encoded in its own right; some senders encode it again
        // for the link, so one decoding still leaves its escapes.
        const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
        // The decoded form is used only if it exists; otherwise the path stays as it was and is
        // refused as missing below.
        if (QFileInfo::exists(decoded)) path = decoded;
    }
    // Cleaning first folds ".." away, so "/tmp/../proc/x" becomes "/proc/x" and is caught by the
    // system test.
    path = QDir::cleanPath(path);
    if (IsSystemPath(path)) return Refused(file, kRefusedSystem);

    // Empty when the file does not exist. Because symbolic links are resolved here, the second
    // system test catches a link that leads into /proc, /sys or /dev.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return Refused(file, kRefusedMissing);
    if (IsSystemPath(canonical)) return Refused(file, kRefusedSystem);

    const QByteArray native = QFile::encodeName(canonical);
    struct stat status {};
    // Stats the resolved path, so the type tests below apply to the link's target.
    if (::stat(native.constData(), &status) != 0) return Refused(file, kRefusedMissing);
    if (S_ISDIR(status.st_mode)) return Refused(file, kRefusedFolder);
    if (!S_ISREG(status.st_mode)) return Refused(file, kRefusedSpecial);
    if (::access(native.constData(), R_OK) != 0) return Refused(file, kRefusedUnreadable);
    // Presented under the name the link gave; checked where a symbolic link leads.
    file.path = path;
    file.size = static_cast<qint64>(status.st_size);
    return file;
}

int AttachConfirmedLinkFiles(const QStringList& linkFiles, CArrayAttachInfo& attachments) {
    if (linkFiles.isEmpty()) return 0;
    QString refused;
    std::vector<LinkFile> offered;
    for (const QString& given : linkFiles) {
        LinkFile file = CheckLinkFile(given);
        // Logs either the accepted path or the reason for the refusal.
        WriteLog(QStringLiteral("Link attachment \"%1\": %2")
                     .arg(given, file.refusal.isEmpty() ? file.path : file.refusal),
                 kContext);
        if (file.refusal.isEmpty())
            offered.push_back(std::move(file));
        else
            refused += Text(kRefusedLine).arg(given, file.refusal);
    }
    if (!refused.isEmpty())
        ShowMessage(Text(kRefusedMessage) + refused, MessageBoxFlags::IconExclamation);
    // When every file was refused, the user is not asked anything.
    if (offered.empty()) return 0;

    LinkAttachmentsPrompt prompt;
    for (const LinkFile& file : offered) {
        const QFileInfo info(file.path);
        // The prompt shows each file by name, folder and size, taken from the path as the link
        // gave it.
        prompt.files.push_back({info.fileName(), info.absolutePath(), file.size});
    }
    if (!UserInterface().ConfirmLinkAttachments(prompt)) {
        WriteLog(QStringLiteral("Link attachments not confirmed."), kContext);
        // One note per offered file goes to standard error, so even a run without a window says
        // what was left out.
        for (const LinkFile& file : offered)
            std::fputs(Text(kNotAttachedNote).arg(file.path).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        return 0;
    }
    // Returns the count attached: 0 when nothing passed or nobody confirmed, otherwise every file
    // that passed.
    for (const LinkFile& file : offered) attachments.AddAttachment(file.path);
    return static_cast<int>(offered.size());
}
