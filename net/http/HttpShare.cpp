#include "net/http/HttpShare.h"

CHttpShare& CHttpShare::Instance() {
    static CHttpShare share;
    return share;
}

CHttpShare::CHttpShare() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_share = curl_share_init();
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CHttpShare::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CHttpShare::Unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Connections stay with each easy handle (every client keeps its own alive): libcurl
    // cannot share a connection pool between threads that transfer at the same time, and
    // the draft deleter runs on the interface thread while the worker may still send.
    m_jarHandle = curl_easy_init();
    Attach(m_jarHandle);
}

CHttpShare::~CHttpShare() {
    // The share outlives every client by construction order; handles still attached at
    // exit belong to objects that were leaked, and the share is then left to the OS.
    curl_easy_cleanup(m_jarHandle);
    if (curl_share_cleanup(m_share) == CURLSHE_OK) m_share = nullptr;
}

void CHttpShare::Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SHARE, m_share);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
}

void CHttpShare::Reset(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<const char*>(nullptr));
    curl_easy_reset(handle);
    Attach(handle);
}

void CHttpShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CHttpShare*>(self)->m_locks[data].lock();
}

void CHttpShare::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CHttpShare*>(self)->m_locks[data].unlock();
}
