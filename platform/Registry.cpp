/*
 * Implements the registry calls over text hive files. Locations maps each root to one or two
 * (hive, path) pairs, and queries walk those pairs in order through a per-process cache of parsed
 * hives, falling back to the virtual values. Every change goes through ModifyHive: it locks a side
 * file, rereads the hive from disk, applies a callback, replaces the file atomically and drops the
 * cached copy so the next query parses it again. The delete and create calls first check the
 * cached hive to answer obvious cases without the lock. Their callbacks then check again, because
 * another process may have changed the file in between.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <functional>
#include <mutex>

#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/RegHive.h"
#include "platform/RegistryVirtualValues.h"
#include "platform/SystemError.h"

namespace {

// Prefix under both the user and machine hives where the classes view lives; Locations joins it to
// the sub-key with a backslash.
const char* const kClassesKey = "Software\\Classes";

// One place to look for a key: a concrete hive, never ClassesRoot as Locations builds it, and the
// normalised path inside that hive.
struct HiveLocation {
    RegRoot hive;  // CurrentUser or LocalMachine
    QString path;  // key path inside that hive
};

// HKEY_CLASSES_ROOT is a view: the user's classes first, then the machine's. Changes
// go to the user's classes, which the user can always write.
QList<HiveLocation> Locations(RegRoot root, const QString& subKey) {
    const QString path = NormaliseKeyPath(subKey);
    // Writers take front(), so for other roots the single entry is both the read and the write
    // location.
    if (root != RegRoot::ClassesRoot) return {{root, path}};
    const QString classes = QLatin1String(kClassesKey);
    // Example: ClassesRoot with ".txt" gives Software\Classes\.txt in the user hive, then the same
    // path in the machine hive; an empty sub-key gives Software\Classes itself, with no trailing
    // backslash.
    const QString below = path.isEmpty() ? classes : classes + QLatin1Char('\\') + path;
    return {{RegRoot::CurrentUser, below}, {RegRoot::LocalMachine, below}};
}

// Name written into and expected in the hive text; only the two concrete hives reach here, so
// anything other than CurrentUser is named as the machine hive.
QString RootName(RegRoot hive) {
    return hive == RegRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                        : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// Reads a hive. A missing, unreadable or damaged file reads as an empty hive.
CRegHive ReadHive(RegRoot hive, bool* damaged = nullptr) {
    CRegHive result;
    const QString path = RegHivePath(hive);
    // An empty path (no config folder) reads as empty without touching the file system.
    if (path.isEmpty()) return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return result;
    // On a parse failure the partly filled result is replaced by a fresh hive, so callers never
    // see partial data; only this case sets damaged, so an unopenable file is not copied aside by
    // ModifyHive.
    if (!result.Parse(file.readAll(), RootName(hive))) {
        result = CRegHive();
        if (damaged) *damaged = true;
    }
    return result;
}

// The hives as last read, for the queries: a run asks for dozens of values, and each
// file is read again only when its stamp says it was replaced or changed since.
// Changes go through ModifyHive, which reads the file afresh under its lock.
class CHiveCache {
public:
    // Function-local static, created on first use and shared by every thread, hence the mutex
    // around the map.
    static CHiveCache& Instance() {
        static CHiveCache cache;
        return cache;
    }

    // The stamp is taken before any reread; a file that changes during the read then carries a
    // newer stamp than the one cached, so the next call reads it again. The hive is returned by
    // value, so the caller keeps its own copy after the lock is released.
    CRegHive Read(RegRoot hive) {
        const QString path = RegHivePath(hive);
        std::lock_guard lock(m_mutex);
        const CFileStamp stamp = CFileStamp::Of(path);
        auto found = m_entries.find(path);
        if (found == m_entries.end() || !found->stamp.StillValid(stamp))
            found = m_entries.insert(path, Entry{stamp, ReadHive(hive)});
        return found->data;
    }

    // Called after ModifyHive writes; removing the entry makes the next Read parse the file again
    // whatever StillValid would say of the new stamp.
    void Forget(RegRoot hive) {
        const QString path = RegHivePath(hive);
        std::lock_guard lock(m_mutex);
        m_entries.remove(path);
    }

private:
    struct Entry {
        CFileStamp stamp;
        CRegHive data;
    };
    std::mutex m_mutex;
    // Keyed by hive file path, so the user and machine hives get separate entries.
    QHash<QString, Entry> m_entries;
};

CRegHive CachedHive(RegRoot hive) { return CHiveCache::Instance().Read(hive); }

// Loops because write may store fewer bytes than asked; EINTR retries, and any other error returns
// false with errno left for the caller to convert.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Replaces the hive file atomically: a temporary file in the same folder, fsync,
// rename over the old file, fsync of the folder.
bool ReplaceHiveFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    // mkostemp writes its unique suffix over the X's in temp, which is why a writable copy is
    // passed; staying in the target's folder keeps the rename on one file system and so atomic.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // fchmod comes before any data, so the file has its final mode before it holds the hive; fsync
    // makes the bytes durable before the rename makes them visible.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) SetLastErrorFromErrno();
    // close runs even after a failure so the descriptor is not leaked, and a close error also
    // fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        SetLastErrorFromErrno();
        ok = false;
    }
    // On any failure the temporary file is removed and the old hive stays untouched.
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable; failing to open or sync it is ignored,
    // since the new file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Read-modify-write of one hive under its advisory lock ("<hive>.lock"), so that two
// processes changing different values at once both keep their change. `change`
// returns false when it refuses; `changed` tells whether anything must be written.
bool ModifyHive(RegRoot hive, const std::function<bool(CRegHive&, bool& changed)>& change) {
    const QString path = RegHivePath(hive);
    if (path.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!CreateFolderPath(folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The lock is on a separate file, not the hive, because the hive is replaced by rename and a
    // lock on the old file would not exclude a writer of the new one.
    const QByteArray lockPath = QFile::encodeName(path + QLatin1String(".lock"));
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    // Blocks until no other process holds the exclusive lock; an interrupted wait is retried.
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            SetLastErrorFromErrno();
            ::close(lockFd);
            return false;
        }
    }
    bool damaged = false;
    // Reads the file directly rather than the cache, so the change applies to whatever the last
    // writer left.
    CRegHive data = ReadHive(hive, &damaged);
    bool changed = false;
    bool ok = change(data, changed);
    // A damaged hive is replaced by a fresh one; its text is kept aside for support.
    if (ok && changed && damaged) QFile::copy(path, path + QLatin1String(".damaged"));
    if (ok && changed) {
        // The user's hive holds the stored logon: only its owner may read it.
        const mode_t mode = hive == RegRoot::CurrentUser ? 0600 : 0644;
        ok = ReplaceHiveFile(path, data.Format(RootName(hive)), mode);
    }
    // The cache is dropped only after a successful write; after a refused or failed change the
    // cached copy still matches the file.
    if (ok && changed) CHiveCache::Instance().Forget(hive);
    ::close(lockFd);  // releases the lock
    if (ok) SetLastError(ERROR_SUCCESS);
    return ok;
}

}  // namespace

// Stores each UTF-16 code unit low byte first, then one NUL code unit: "ab" becomes 61 00 62 00 00
// 00, six bytes. The type parameter lets REG_EXPAND_SZ share this encoding.
RegValue RegValue::String(const QString& text, unsigned long type) {
    RegValue value;
    value.type = type;
    for (QChar c : text) {
        value.data.append(static_cast<char>(c.unicode() & 0xFF));
        value.data.append(static_cast<char>(c.unicode() >> 8));
    }
    value.data.append(2, '\0');
    return value;
}

// Little-endian: 0x12345678 becomes the bytes 78 56 34 12.
RegValue RegValue::Dword(quint32 number) {
    RegValue value;
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) value.data.append(static_cast<char>((number >> (8 * i)) & 0xFF));
    return value;
}

RegValue RegValue::Binary(const QByteArray& bytes) {
    RegValue value;
    value.type = REG_BINARY;
    value.data = bytes;
    return value;
}

// Pairs bytes back into code units; an odd last byte is ignored, and only one trailing NUL is
// chopped, so "a\0b\0\0" gives "a\0b\0" and a REG_MULTI_SZ keeps its inner separators.
QString RegValue::Text() const {
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text += QChar(static_cast<char16_t>(static_cast<quint8>(data[i]) |
                                            (static_cast<quint8>(data[i + 1]) << 8)));
    if (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

// ClassesRoot has no file of its own and gets the empty string; Locations maps it onto the other
// two hives instead.
QString RegHivePath(RegRoot root) {
    const QString product = QLatin1String(kCompanyFolderName) + QLatin1Char('/') +
                            QLatin1String(kProductFolderName) + QLatin1Char('/');
    switch (root) {
        case RegRoot::CurrentUser:
            return XdgConfigHome() + product + QLatin1String("user.reg");
        case RegRoot::LocalMachine:
            return XdgFirstConfigDir() + product + QLatin1String("machine.reg");
        case RegRoot::ClassesRoot:
            break;
    }
    return QString();
}

// The first hive that holds the name wins, so a user class value hides the machine's. The virtual
// value is asked only when no hive holds the name, so a stored value overrides it; it gets the
// original root and path, not the Software\Classes form.
bool RegQueryValue(RegRoot root, const QString& subKey, const QString& name, RegValue& value) {
    for (const HiveLocation& at : Locations(root, subKey)) {
        const CRegHive hive = CachedHive(at.hive);
        if (const CRegHive::Value* found = hive.FindValue(at.path, name)) {
            value = found->value;
            SetLastError(ERROR_SUCCESS);
            return true;
        }
    }
    if (QueryVirtualValue(root, NormaliseKeyPath(subKey), name, value)) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

bool RegSetValue(RegRoot root, const QString& subKey, const QString& name, const RegValue& value) {
    // Always writes to the first location, the user hive for ClassesRoot; changed is always true,
    // so the file is rewritten even when the value is the same.
    const HiveLocation at = Locations(root, subKey).front();
    return ModifyHive(at.hive, [&](CRegHive& hive, bool& changed) {
        hive.SetValue(at.path, name, value);
        changed = true;
        return true;
    });
}

bool RegDeleteValue(RegRoot root, const QString& subKey, const QString& name) {
    const HiveLocation at = Locations(root, subKey).front();
    // The check against the cache avoids taking the lock for a missing value; the callback checks
    // again because the file may have changed since.
    if (CachedHive(at.hive).FindValue(at.path, name) == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    bool found = false;
    const bool ok = ModifyHive(at.hive, [&](CRegHive& hive, bool& changed) {
        // changed mirrors whether DeleteValue removed anything, so a value already gone leaves the
        // file untouched.
        found = changed = hive.DeleteValue(at.path, name);
        return true;
    });
    // ModifyHive set ERROR_SUCCESS, so a value removed by another process in between has to be
    // reported here.
    if (ok && !found) SetLastError(ERROR_FILE_NOT_FOUND);
    return ok && found;
}

bool RegDeleteKey(RegRoot root, const QString& subKey) {
    const HiveLocation at = Locations(root, subKey).front();
    if (at.path.isEmpty()) {
        SetLastError(ERROR_ACCESS_DENIED);  // a root cannot be deleted
        return false;
    }
    if (!CachedHive(at.hive).KeyExists(at.path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    bool found = false;
    const bool ok = ModifyHive(at.hive, [&](CRegHive& hive, bool& changed) {
        // Same pattern as value deletion: nothing is written when another process removed the key
        // after the cache check.
        found = changed = hive.DeleteKey(at.path);
        return true;
    });
    if (ok && !found) SetLastError(ERROR_FILE_NOT_FOUND);
    return ok && found;
}

bool RegCreateKey(RegRoot root, const QString& subKey) {
    const HiveLocation at = Locations(root, subKey).front();
    // Only the write location is checked, so for ClassesRoot a key present only in the machine
    // hive is still created in the user hive.
    if (CachedHive(at.hive).KeyExists(at.path)) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    return ModifyHive(at.hive, [&](CRegHive& hive, bool& changed) {
        // changed is computed before CreateKey, so a key made by another process meanwhile causes
        // no write.
        changed = hive.FindKey(at.path) == nullptr;
        hive.CreateKey(at.path);
        return true;
    });
}

bool RegKeyExists(RegRoot root, const QString& subKey) {
    for (const HiveLocation& at : Locations(root, subKey)) {
        const CRegHive hive = CachedHive(at.hive);
        // A key that has sub-keys counts as present even when FindKey does not return it.
        if (hive.FindKey(at.path) || !hive.SubKeyNames(at.path).isEmpty()) return true;
    }
    QStringList names;
    // EnumVirtualKeys is true only for the machine mail clients key with at least one entry, so
    // virtual values alone never make another key exist.
    return EnumVirtualKeys(root, NormaliseKeyPath(subKey), names);
}

bool RegEnumKeys(RegRoot root, const QString& subKey, QStringList& names) {
    names.clear();
    bool found = false;
    // Merges names ignoring case and keeps the first spelling seen: user hive, then machine hive,
    // then virtual names; "Foo" in the user hive and "FOO" in the machine's give just "Foo".
    auto add = [&](const QStringList& more) {
        for (const QString& name : more) {
            if (!names.contains(name, Qt::CaseInsensitive)) names << name;
        }
    };
    for (const HiveLocation& at : Locations(root, subKey)) {
        const CRegHive hive = CachedHive(at.hive);
        const QStringList children = hive.SubKeyNames(at.path);
        // An existing key with no children still counts as found, so it enumerates successfully
        // with an empty list.
        found = found || hive.FindKey(at.path) || !children.isEmpty();
        add(children);
    }
    QStringList virtualNames;
    if (EnumVirtualKeys(root, NormaliseKeyPath(subKey), virtualNames)) {
        found = true;
        add(virtualNames);
    }
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return found;
}

// Virtual values are not listed here, and only keys that FindKey returns contribute names.
bool RegEnumValues(RegRoot root, const QString& subKey, QStringList& names) {
    names.clear();
    bool found = false;
    for (const HiveLocation& at : Locations(root, subKey)) {
        const CRegHive hive = CachedHive(at.hive);
        if (const CRegHive::Key* key = hive.FindKey(at.path)) {
            found = true;
            for (const CRegHive::Value& v : key->values) {
                if (!names.contains(v.name, Qt::CaseInsensitive)) names << v.name;
            }
        }
    }
    SetLastError(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return found;
}
