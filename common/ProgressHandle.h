#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

// Receives progress codes on whatever thread posted them; a window implementation
// forwards them to its own thread (QCoreApplication::postEvent).
class IProgressReceiver {
public:
    virtual ~IProgressReceiver() = default;
    // `param` carries the number the code defines; `text` carries the attachment
    // name of code 7 (the one code whose parameter is a text).
    virtual void PostProgress(int code, std::int64_t param, const QString& text) = 0;
};

// The worker's link to the progress dialog. The dialog attaches itself while its
// window exists and detaches before it goes; posting to a detached handle does
// nothing, so the worker never reaches a window that has gone.
class CProgressHandle {
public:
    void Attach(IProgressReceiver* receiver) {
        std::lock_guard lock(m_mutex);
        m_receiver = receiver;
    }
    void Detach() { Attach(nullptr); }

    bool WindowExists() const {
        std::lock_guard lock(m_mutex);
        return m_receiver != nullptr;
    }

    // True when a receiver took the code.
    bool Post(int code, std::int64_t param = 0, const QString& text = {}) const {
        std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return false;
        m_receiver->PostProgress(code, param, text);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    IProgressReceiver* m_receiver = nullptr;
};
