#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/Policy.h"
#include "common/ui/ScriptedUserInterface.h"
#include "support/TestApplication.h"
#include "support/XdgSandbox.h"

class CCustomPropertySheet;

// The user's mailbox address in every test unless the test sets another.
inline constexpr const char* kConfiguredAddress = "https://mail.example.com/owa/";

// A policy entry for PolicyFile: enforced unless `allowReset`.
CPolicy FlagPolicy(int id, bool value, bool allowReset = false);
CPolicy TextPolicy(int id, const QString& value, bool allowReset = false);

// The settings program's surroundings for one test: a private XDG sandbox, the program
// folder (policy file, version file) inside it, kpconfig's English texts, and a scripted
// person at the keyboard. No policy file until WritePolicy.
class ConfigTest : public XdgSandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs kpconfig's InitInstance; `drive` gets the sheet, shown without a loop of its
    // own, and the sheet is closed after it. False when no sheet was shown.
    bool RunApp(const std::function<void(CCustomPropertySheet&)>& drive = {});
    // Writes Kitepost.pol beside the "program" and loads it into the process's policy.
    void WritePolicy(const QList<CPolicy>& userPolicies,
                     const QList<CPolicy>& installPolicies = {});
    // The user hive's value as a number; -1 when it is missing.
    static qint64 UserDword(const char* name);
    static QString UserText(const char* name);
    // The tab titles of the sheet, in order.
    static QStringList TabTitles(const CCustomPropertySheet& sheet);

    CScriptedUserInterface ui;
    std::vector<QString> unexpected;
};
