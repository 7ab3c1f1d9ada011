#include "composer/DraftWindow.h"

#include <mutex>

namespace {

std::mutex g_mutex;
DraftWindowFactory g_factory;

}  // namespace

std::unique_ptr<IDraftWindow> CreateDraftWindow(IMailWorker& worker, bool bHasDisplay) {
    DraftWindowFactory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    if (!bHasDisplay || !factory) return nullptr;
    return factory(worker);
}

void SetDraftWindowFactory(DraftWindowFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}
