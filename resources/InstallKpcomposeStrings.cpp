#include "resources/StringTables.h"

// Part of the kpcompose executable only: installs its table before main() runs.
namespace {
const bool kInstalled = (InstallStringTable(KpcomposeStringTable()), true);
}  // namespace
