#pragma once

#include <sys/types.h>

#include <QString>
#include <ctime>

// What tells one state of a file from another without reading it: which file the path
// names, its size and its change times. A file read once can be served from memory for
// as long as its stamp stays the same.
//
// File times move in clock ticks, so a change made within the same tick as the one
// before it may leave every figure as it was. A stamp whose file changed less than
// kSettleTime before the stamp was taken is therefore never trusted to still be valid.
class CFileStamp {
public:
    static constexpr long kSettleTimeNs = 50'000'000;  // 50 ms, several ticks

    // Take the stamp before reading the file: a change between the two then shows as a
    // different stamp at the next check, never as stale content.
    static CFileStamp Of(const QString& path);

    // True when `now` (a stamp of the same path) says the file is as it was when this
    // stamp was taken. A missing file stays valid while it is missing.
    bool StillValid(const CFileStamp& now) const;

private:
    bool m_bExists = false;
    bool m_bSettled = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    timespec m_changed{};
};
