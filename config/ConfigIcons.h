#pragma once

#include <QIcon>
#include <QPixmap>

// The settings program's icons, drawn at run time so that they scale with the screen.
// The program's own icon: an envelope.
QIcon ApplicationIcon();
// The status icons beside the mailbox address, 32 x 32: a red circle with a white cross
// (address not checked, or the check failed) and a green circle with a check mark.
QPixmap FailedStatusIcon();
QPixmap CheckedStatusIcon();
