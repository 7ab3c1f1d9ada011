/*
 * A null window is ignored; otherwise raise and activate run under one mutex for every caller.
 */
#include "composer/BringToFront.h"

#include <QWidget>
#include <mutex>

namespace {
std::mutex g_bringToFrontMutex;
}

void BringToFront(QWidget* window) {
    if (!window) return;
    std::lock_guard lock(g_bringToFrontMutex);
    window->raise();
    window->activateWindow();
}
