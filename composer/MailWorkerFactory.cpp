/*
 * Chooses the worker implementation. The factory is copied under the mutex and called after the
 * lock is released, so a factory may itself call SetMailWorkerFactory; with no factory set,
 * CPreBuildMail is used.
 */
#include <mutex>

#include "composer/MailWorker.h"
#include "composer/PreBuildMail.h"

namespace {

std::mutex g_mutex;
MailWorkerFactory g_factory;

}  // namespace

std::unique_ptr<IMailWorker> CreateMailWorker() {
    MailWorkerFactory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    if (factory) return factory();
    return std::make_unique<CPreBuildMail>();
}

void SetMailWorkerFactory(MailWorkerFactory factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}
