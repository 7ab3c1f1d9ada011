/*
 * Stamps a file with stat and tells later whether it changed. Of records device, inode, size and
 * both change times, and marks the stamp settled only when the newer of those times is at least
 * kSettleTimeNs older than the clock. StillValid refuses every unsettled stamp.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>

namespace {

long long Nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

CFileStamp CFileStamp::Of(const QString& path) {
    CFileStamp stamp;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // A missing or empty path counts as settled, so its absence can stay valid.
        stamp.m_bSettled = true;
        return stamp;
    }
    stamp.m_bExists = true;
    stamp.m_device = info.st_dev;
    stamp.m_inode = info.st_ino;
    stamp.m_size = info.st_size;
    stamp.m_modified = info.st_mtim;
    stamp.m_changed = info.st_ctim;
    const long long latest = std::max(Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim));
    // For example, a file changed 20 ms before the clock reading gives 20'000'000 ns, which is
    // below the threshold, so the stamp is unsettled.
    stamp.m_bSettled = Nanoseconds(now) - latest >= kSettleTimeNs;
    return stamp;
}

bool CFileStamp::StillValid(const CFileStamp& now) const {
    if (!m_bSettled || m_bExists != now.m_bExists) return false;
    if (!m_bExists) return true;
    return m_device == now.m_device && m_inode == now.m_inode && m_size == now.m_size &&
           SameTime(m_modified, now.m_modified) && SameTime(m_changed, now.m_changed);
}
