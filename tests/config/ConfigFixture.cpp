/*
 * Builds policy entries, prepares and restores kpconfig's surroundings around each test, reads
 * values back from the user hive, and drives the real application start. SetUp points the program
 * folder into the sandbox before loading policy, installs the scripted user interface and sets a
 * default address. TearDown undoes these steps in reverse and fails the test on any unexpected
 * question or unused queued answer. RunApp replaces the sheet's own run with the test's `drive`.
 */
#include "ConfigFixture.h"

#include <QApplication>
#include <QTabWidget>

#include "common/Language.h"
#include "common/PolicyFormat.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "config/CustomPropertySheet.h"
#include "config/KpconfigApp.h"
#include "platform/Paths.h"

// The type starts as Opt_True and is replaced by the definition's type when the id is known. An
// unknown id keeps Opt_True and an empty name.
CPolicy FlagPolicy(int id, bool value, bool allowReset) {
    CPolicy policy;
    policy.nId = id;
    policy.nType = CPolicy::Opt_True;
    policy.bValue = value;
    policy.bAllowReset = allowReset;
    if (const PolicyDefinition* definition = FindPolicyDefinition(id)) {
        policy.sName = QString::fromLatin1(definition->name);
        policy.nType = definition->type;
    }
    return policy;
}

// Name and reset flag come from FlagPolicy, but the type is forced to String whatever the
// definition says.
CPolicy TextPolicy(int id, const QString& value, bool allowReset) {
    CPolicy policy = FlagPolicy(id, true, allowReset);
    policy.nType = CPolicy::String;
    policy.sValue = value;
    return policy;
}

void ConfigTest::SetUp() {
    EnsureApplication();
    InstallConfigStrings();
    SetLanguageFilePath(QString());
    SetExecutableFolderForTesting(sandbox.Root());
    // Questions the script did not expect are collected instead of failing at once; TearDown
    // reports the first one.
    ui.SetFailureHandler([this](const QString& what) { unexpected.push_back(what); });
    SetUserInterface(&ui);
    // Policy is loaded from the sandboxed program folder, which has no policy file until
    // WritePolicy, so each test starts with nothing enforced.
    PolicyHelper().LoadPolicy();
    // The stored logon in the hive, never in the desktop's keyring.
    SetLogonKeyringEnabled(false);
    // Without an address the General page refuses every OK.
    SetMailboxURL(kConfiguredAddress);
}

// The hooks are reset before policy is reloaded, so a policy file written by this test does not
// outlast it.
void ConfigTest::TearDown() {
    SetUserInterface(nullptr);
    SetLogonKeyringEnabled(true);
    SetExecutableFolderForTesting({});
    PolicyHelper().LoadPolicy();
    // gtest evaluates the streamed message only when the expectation fails, so front() is reached
    // only on a non-empty list.
    EXPECT_TRUE(unexpected.empty()) << "unexpected question: " << unexpected.front().toStdString();
    EXPECT_EQ(ui.PendingAnswers(), 0u) << "a queued answer was never asked for";
}

void ConfigTest::WritePolicy(const QList<CPolicy>& userPolicies,
                             const QList<CPolicy>& installPolicies) {
    // The text is scrambled before it is written. The ASSERT fails the test if the loader did not
    // accept the file.
    WriteFileForTest(sandbox.Root() + kPolicyFileName,
                     ScramblePolicyText(FormatPolicyText(userPolicies, installPolicies), 0x5a));
    PolicyHelper().LoadPolicy();
    ASSERT_TRUE(PolicyHelper().IsPolicyLoaded());
}

// A missing value gives -1, which cannot clash with a stored value because every quint32 fits in
// qint64 as a non-negative number.
qint64 ConfigTest::UserDword(const char* name) {
    quint32 value = 0;
    if (!RegReadDword(HKEY_CURRENT_USER, QString::fromLatin1(kProductKey),
                      QString::fromLatin1(name), value))
        return -1;
    return value;
}

// The read result is ignored, so a missing value and an empty stored string both come back empty.
QString ConfigTest::UserText(const char* name) {
    QString text;
    RegReadString(HKEY_CURRENT_USER, QString::fromLatin1(kProductKey), QString::fromLatin1(name),
                  text);
    return text;
}

QStringList ConfigTest::TabTitles(const CCustomPropertySheet& sheet) {
    QStringList titles;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) titles << sheet.Tabs()->tabText(i);
    return titles;
}

// InitInstance must return false in every run. `shown` records whether the sheet runner was
// reached at all, and the sheet is closed after `drive` finishes.
bool ConfigTest::RunApp(const std::function<void(CCustomPropertySheet&)>& drive) {
    bool shown = false;
    CKpconfigApp app;
    app.SetSheetRunner([&](CCustomPropertySheet& sheet) {
        shown = true;
        sheet.show();
        if (drive) drive(sheet);
        sheet.close();
    });
    EXPECT_FALSE(app.InitInstance());
    return shown;
}
