#pragma once

#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <vector>

#include "builder/MailRequest.h"

// The files named by -Attach. They are handed over to kpcompose, which deletes them once
// the mail has reached somebody: it was sent, or the draft holding the files was shown.
// Only a path that still names the very file that was opened (same device and inode) is
// deleted, so a file swapped in meanwhile, one that could not be read, or one that was
// never a regular file is left alone.
class CHandedOverFiles {
public:
    CHandedOverFiles() = default;
    ~CHandedOverFiles();
    CHandedOverFiles(const CHandedOverFiles&) = delete;
    CHandedOverFiles& operator=(const CHandedOverFiles&) = delete;

    // Opens each file without blocking (a FIFO or a device must not hold the run) and
    // keeps it open until the end. False, with a text naming the first file that cannot
    // be attached, when one cannot be opened, is not a regular file, or would be sent
    // under a name holding a line break or a NUL character.
    bool Open(const CArrayAttachInfo& attachments, QString& errorText);

    // Deletes every path that still names the file opened for it. Returns the paths
    // given that are left in place.
    QStringList DeleteOpened();
    // The paths given that still name something, in command-line order.
    QStringList ExistingPaths() const;

private:
    struct File {
        QString path;
        int descriptor = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<File> m_files;
};
