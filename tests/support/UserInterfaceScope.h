#pragma once

#include "common/UserInterfacePort.h"

// Points the process's user-interface port at `port` for one scope, and back at the
// console port when the scope ends, also when an assertion leaves it early.
class CUserInterfaceScope {
public:
    explicit CUserInterfaceScope(IUserInterface& port) { SetUserInterface(&port); }
    ~CUserInterfaceScope() { SetUserInterface(nullptr); }
    CUserInterfaceScope(const CUserInterfaceScope&) = delete;
    CUserInterfaceScope& operator=(const CUserInterfaceScope&) = delete;
};
