#pragma once

#include "common/StringTable.h"

// The English string tables of the two programs (generated from *.strings).
StringTable KpcomposeStringTable();
StringTable KpconfigStringTable();
