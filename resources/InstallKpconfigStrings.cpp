#include "resources/StringTables.h"

// Part of the kpconfig executable only: installs its table before main() runs.
namespace {
const bool kInstalled = (InstallStringTable(KpconfigStringTable()), true);
}  // namespace
