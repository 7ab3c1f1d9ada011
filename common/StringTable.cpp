#include "common/StringTable.h"

#include <atomic>

namespace {
// Installed once at start-up, before any other thread runs; read lock-free after.
std::atomic<const StringTableEntry*> g_entries{nullptr};
std::atomic<std::size_t> g_count{0};
}  // namespace

void InstallStringTable(const StringTable& table) {
    g_count.store(0);
    g_entries.store(table.entries);
    g_count.store(table.count);
}

QString LoadEnglishString(int id) {
    const StringTableEntry* entries = g_entries.load();
    const std::size_t count = g_count.load();
    for (std::size_t i = 0; entries && i < count; ++i) {
        if (entries[i].id == id) return QString::fromUtf16(entries[i].text);
    }
    return QString();
}
