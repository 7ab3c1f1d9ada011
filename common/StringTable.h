#pragma once

#include <QString>
#include <cstddef>

// The program's own English string table, by number. Each program installs its table
// at start-up (linking kp_resources_kpcompose or kp_resources_kpconfig does so);
// tests install one with InstallStringTable(KpcomposeStringTable()) from
// resources/StringTables.h.
struct StringTableEntry {
    int id;
    const char16_t* text;
};

struct StringTable {
    const StringTableEntry* entries = nullptr;
    std::size_t count = 0;
};

void InstallStringTable(const StringTable& table);
// The English text of `id`; empty when the table has none.
QString LoadEnglishString(int id);
