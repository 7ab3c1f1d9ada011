#pragma once

// kpconfig's application object. InitInstance shows the settings window modally and
// returns when it closes; it always returns false (no message loop follows).
class CKpconfigApp {
public:
    bool InitInstance();
};
