/*
 * Implements the handed-over file set. Open adds one entry per attachment, in order, and opens
 * each non-empty path read-only, remembering its device and inode. The descriptors stay open until
 * destruction. DeleteOpened and ExistingPaths later walk the same entries to delete or list the
 * paths.
 */
#include "composer/HandedOverFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "builder/BuildErrorText.h"
#include "builder/attach/AttachmentFile.h"
#include "common/Language.h"
#include "net/http/HttpHelpers.h"
#include "platform/SystemError.h"

namespace {

constexpr int kTextNotRegularFile = 560;
constexpr int kTextNameWithLineBreak = 561;

// Only the first "%s" is replaced; a text without one is returned unchanged.
QString WithPath(int text, const QString& path) {
    QString format = LoadText(text);
    const qsizetype at = format.indexOf(QStringLiteral("%s"));
    if (at >= 0) format.replace(at, 2, path);
    return format;
}

}  // namespace

CHandedOverFiles::~CHandedOverFiles() {
    for (const File& file : m_files)
        if (file.descriptor >= 0) ::close(file.descriptor);
}

bool CHandedOverFiles::Open(const CArrayAttachInfo& attachments, QString& errorText) {
    for (int i = 0; i < attachments.GetSize(); ++i) {
        const CAttachInfo& attachment = attachments.GetAt(i);
        // The entry is added before any check, so after a failure the failing file keeps
        // descriptor -1 and DeleteOpened never deletes it.
        File& file = m_files.emplace_back(File{attachment.path});
        if (attachment.path.isEmpty()) continue;
        if (AttachmentFile::HasForbiddenNameCharacter(
                AttachmentFile::DisplayName(attachment.path, attachment.alias))) {
            errorText = WithPath(kTextNameWithLineBreak, attachment.path);
            return false;
        }
        const QByteArray nativePath = attachment.path.toLocal8Bit();
        // O_NONBLOCK keeps opening a FIFO that has no writer from waiting; O_CLOEXEC keeps the
        // descriptor out of child processes.
        file.descriptor = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file.descriptor < 0) {
            const unsigned long code = WinErrorFromErrno(errno);
            errorText = FormatErrorText(
                LoadText(BuildErrorText::kOpeningUploadFile) + " " + attachment.path, code);
            return false;
        }
        struct stat status {};
        // The check is made on the open descriptor, so it judges the file actually opened, not
        // whatever the path names later.
        if (::fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(file.descriptor);
            file.descriptor = -1;
            errorText = WithPath(kTextNotRegularFile, attachment.path);
            return false;
        }
        file.device = status.st_dev;
        file.inode = status.st_ino;
    }
    return true;
}

QStringList CHandedOverFiles::DeleteOpened() {
    QStringList kept;
    for (const File& file : m_files) {
        if (file.path.isEmpty()) continue;
        const QByteArray nativePath = file.path.toLocal8Bit();
        struct stat status {};
        // Example: if the path was replaced by another file, the inode differs, so nothing is
        // unlinked and lstat succeeds, so the path is kept. If the same path is given twice, the
        // second stat fails and lstat fails too, so it is not listed.
        const bool same = file.descriptor >= 0 && ::stat(nativePath.constData(), &status) == 0 &&
                          status.st_dev == file.device && status.st_ino == file.inode;
        // A file already gone (the same path given twice) needs no word.
        if (same ? ::unlink(nativePath.constData()) != 0
                 : ::lstat(nativePath.constData(), &status) == 0)
            kept << file.path;
    }
    return kept;
}

QStringList CHandedOverFiles::ExistingPaths() const {
    QStringList paths;
    for (const File& file : m_files) {
        struct stat status {};
        // lstat counts a dangling symbolic link as still existing.
        if (!file.path.isEmpty() && ::lstat(file.path.toLocal8Bit().constData(), &status) == 0)
            paths << file.path;
    }
    return paths;
}
