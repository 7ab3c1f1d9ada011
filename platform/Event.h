#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A Windows-style event: manual-reset events stay signalled until Reset, auto-reset
// events release one waiter and clear themselves. Used for the worker's done event
// and the HTTP client's cancel event, which other threads test without waiting.
class CEvent {
public:
    enum class Reset { Manual, Automatic };

    explicit CEvent(Reset mode = Reset::Manual, bool initiallySignalled = false)
        : m_mode(mode), m_signalled(initiallySignalled) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        if (m_mode == Reset::Manual)
            m_changed.notify_all();
        else
            m_changed.notify_one();
    }

    void ResetEvent() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }

    // True when signalled; never blocks. An auto-reset event is consumed. Checked for
    // every piece of an upload, so it takes the lock and nothing more (a zero-length
    // timed wait costs a real sleep on every call).
    bool IsSet() {
        std::lock_guard lock(m_mutex);
        const bool signalled = m_signalled;
        if (signalled)
            Consume();
        return signalled;
    }

    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_signalled; });
        Consume();
    }

    // True when the event was signalled within the time-out.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_signalled; }))
            return false;
        Consume();
        return true;
    }

private:
    void Consume() {
        if (m_mode == Reset::Automatic)
            m_signalled = false;
    }

    const Reset m_mode;
    bool m_signalled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
