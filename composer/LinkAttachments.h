#pragma once

#include <QString>
#include <QStringList>

#include "builder/MailRequest.h"

// Files that a mailto link names with "attach=" or "attachment=" (a path or a file:// URI).
// A link can come from any web page, so a file is attached only when it is an ordinary file
// the user can read and the user has agreed to send it. These files stay where they are:
// unlike those of -Attach, they are never handed over to kpcompose.

// What became of one file that a link names.
struct LinkFile {
    QString given{};    // as the link names it (decoded)
    QString path{};     // the local file, absolute; empty when refused
    qint64 size = 0;    // of the file at `path`
    QString refusal{};  // why it is not offered; empty when it is
};

// Turns the value of an "attach=" header into a local file and checks it: a remote URI, a
// file that is missing, a folder, a device, a FIFO or a socket, anything below /proc, /sys
// or /dev, and a file the user cannot read are refused. A relative path is taken from the
// current folder.
LinkFile CheckLinkFile(const QString& given);

// Checks every file of `linkFiles`, reports the refused ones in one message, asks the user
// through the user-interface port whether to attach the others, and on yes appends them to
// `attachments` (with an empty alias). Files not attached are named on standard error.
// Returns the number of files attached.
int AttachConfirmedLinkFiles(const QStringList& linkFiles, CArrayAttachInfo& attachments);
