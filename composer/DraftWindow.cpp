/*
 * Holds the installed draft-window factory and draft-shown handler in globals guarded by one
 * mutex. Each user copies the function out under the lock and calls it only after releasing it, so
 * a factory or handler may call the setters without deadlocking.
 */
#include "composer/DraftWindow.h"

#include <mutex>

namespace {

std::mutex g_mutex;
DraftWindowFactory g_factory;
std::function<void()> g_draftShown;

}  // namespace

std::unique_ptr<IDraftWindow> CreateDraftWindow(IMailWorker& worker, bool bHasDisplay) {
    DraftWindowFactory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    // Without a display no window is made, even when a factory is installed.
    if (!bHasDisplay || !factory) return nullptr;
    return factory(worker);
}

void SetDraftWindowFactory(DraftWindowFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

void NotifyDraftShown() {
    std::function<void()> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_draftShown;
    }
    if (handler) handler();
}

void SetDraftShownHandler(std::function<void()> handler) {
    std::lock_guard lock(g_mutex);
    g_draftShown = std::move(handler);
}
