#pragma once

#include <curl/curl.h>

#include <mutex>

// The process-wide network state every request path shares, as WinINet's session did:
// one cookie jar and one DNS cache. Any curl easy
// handle that talks to the mail server (the HTTP client, the draft deleter) is attached
// here so that a sign-in cookie set on one is sent by all.
class CHttpShare {
public:
    static CHttpShare& Instance();

    // Puts `handle` on the shared jar, DNS cache and connections and switches its cookie
    // engine on.
    void Attach(CURL* handle);

    // curl_easy_reset followed by Attach, for a handle that is used again. The engine's
    // switch ("cookie file" "") is a list entry that libcurl drops only when a transfer
    // starts or the handle is closed; a reset forgets it, so a request that was prepared
    // but never sent would leak it. The list is cleared first; the shared cookies stay.
    void Reset(CURL* handle);

    // Runs `action` with an easy handle that is attached to the jar and used by nobody
    // else; serialised, so the jar's list operations never interleave.
    template <typename Action>
    auto WithJarHandle(Action&& action) {
        std::lock_guard lock(m_jarMutex);
        return action(m_jarHandle);
    }

private:
    CHttpShare();
    ~CHttpShare();
    CHttpShare(const CHttpShare&) = delete;
    CHttpShare& operator=(const CHttpShare&) = delete;

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* m_share = nullptr;
    CURL* m_jarHandle = nullptr;
    std::mutex m_jarMutex;
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
};
