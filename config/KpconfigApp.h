#pragma once

#include <functional>

class CCustomPropertySheet;

// kpconfig's application object. InitInstance loads the language and the policy,
// writes what an enforced policy fixes, and shows the settings sheet modally unless the
// administrator forbids the program; it always returns false (no message loop follows).
class CKpconfigApp {
public:
    bool InitInstance();

    // Tests: called with the sheet in place of running it modally.
    void SetSheetRunner(std::function<void(CCustomPropertySheet&)> runner) {
        m_runSheet = std::move(runner);
    }

private:
    std::function<void(CCustomPropertySheet&)> m_runSheet;
};
