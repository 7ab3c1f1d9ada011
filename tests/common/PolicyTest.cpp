/*
 * Tests the policy file end to end: the kppolicy tool built with the project turns an XML
 * description into a scrambled, checksummed .pol file beside the executable, and
 * CPolicyHelper::LoadPolicy reads it back. The fixture points the executable folder at the sandbox
 * so tool output and reader meet at PolicyPath. Damaged or absent files leave the helper unloaded,
 * and its getters then return defaults. Enforced entries (allowreset 0) are written over the
 * user's stored settings, while allow-reset entries leave the user's value in force. The
 * text-level tests call LoadPolicyText and the scramble functions directly, without the tool.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "common/Policy.h"
#include "common/PolicyFormat.h"
#include "common/Settings.h"
#include "platform/Paths.h"
#include "support/XdgSandbox.h"

namespace {

// The tool is run from the build tree, not from the sandbox.
QString Tool() { return BuildFolderForTest() + "/bin/kppolicy"; }

// The value is inserted raw, so callers escape entities themselves and pass nested XML for list
// values; no <name> element is written.
QString Policy(int id, const char* type, int allowReset, const QString& value) {
    return QStringLiteral(
               "<policy><id>%1</id><type>%2</type><allowreset>%3</allowreset>"
               "<enableallowreset>0</enableallowreset><value>%4</value></policy>")
        .arg(id)
        .arg(QLatin1String(type))
        .arg(allowReset)
        .arg(value);
}

class PolicyTest : public XdgSandboxTest {
protected:
    void SetUp() override { SetExecutableFolderForTesting(sandbox.Root()); }
    void TearDown() override { SetExecutableFolderForTesting({}); }

    QString PolicyPath() const { return sandbox.Root() + "Kitepost.pol"; }

    // Makes Kitepost.pol beside the "executable" with the administrator's tool.
    void MakePolicy(const QString& userPolicies, const QString& installPolicies = {}) {
        // The XML is written into the sandbox, and the tool writes the .pol file where the reader
        // looks.
        WriteFileForTest(
            sandbox.Root() + "policy.xml",
            ("<kitepostpolicy><userpolicy>" + userPolicies + "</userpolicy><installpolicy>" +
             installPolicies + "</installpolicy></kitepostpolicy>")
                .toUtf8());
        QProcess tool;
        tool.start(Tool(), {"write", sandbox.Root() + "policy.xml", PolicyPath()});
        // A failed ASSERT inside this helper only leaves the helper, so the calling test
        // continues.
        ASSERT_TRUE(tool.waitForFinished(30000))
            << Tool().toStdString() << ": " << tool.errorString().toStdString();
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // Each call returns a new helper, so nothing from an earlier load carries over.
    CPolicyHelper Load() {
        CPolicyHelper helper;
        helper.LoadPolicy();
        return helper;
    }
};

// String values are decoded once: "&amp;" becomes "&", and "&lt;"/"&gt;" become "<"/">", giving
// the URL expected below.
TEST_F(PolicyTest, FileMadeWithTheToolReadsBack) {
    MakePolicy(Policy(3, "Opt_True", 0, "0") + Policy(4, "Opt_True", 0, "1") +
                   Policy(6, "Opt_Enable", 0, "0") + Policy(11, "Opt_True", 0, "1") +
                   Policy(12, "String", 0, "https://help.example.com/?a=1&amp;b=&lt;2&gt;") +
                   Policy(13, "String", 0, "help@example.com") + Policy(14, "Opt_True", 0, "1") +
                   Policy(15, "String", 0, "  https://report.example.com/  "),
               Policy(204, "Opt_True", 0, "0") +
                   Policy(207, "Single_valued", 0,
                          "<it><v>Removal</v><c>0</c></it><it><v>No action</v><c>1</c></it>"));
    const CPolicyHelper helper = Load();
    ASSERT_TRUE(helper.IsPolicyLoaded());
    // The flags start opposite to the expected results, so each must really be set by
    // GetPagePolicies.
    bool security = true, options = false;
    helper.GetPagePolicies(security, options);
    EXPECT_FALSE(security);
    EXPECT_TRUE(options);
    EXPECT_FALSE(helper.GetDefaultMailClientPolicy());
    EXPECT_TRUE(helper.GetHelpdeskPolicy());
    EXPECT_EQ(helper.GetSupportWebsite(), "https://help.example.com/?a=1&b=<2>");
    EXPECT_EQ(helper.GetSupportEmail(), "help@example.com");
    EXPECT_TRUE(helper.GetReportIssueButtonPolicy());
    EXPECT_EQ(helper.GetReportIssueURL(), "  https://report.example.com/  ")
        << "white space inside text is kept";
    EXPECT_FALSE(helper.GetConfigToolPermitted());
    const CPolicy* action = CPolicyHelper::FindPolicy(helper.InstallPolicies(), 207);
    ASSERT_NE(action, nullptr);
    // The XML gave no name, so this name is supplied by id when the file is written or read.
    EXPECT_EQ(action->sName, "Silent maintenance action");
    ASSERT_EQ(action->list.size(), 2);
    EXPECT_EQ(action->list[1], (CPolicy::Multi_Value{"No action", 1}));

    // "kppolicy print" shows what the programs read.
    QProcess tool;
    // A file that reads back must also print successfully, with names shown as elements.
    tool.start(Tool(), {"print", PolicyPath()});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_TRUE(tool.readAllStandardOutput().contains(
        "<name>Permit use of Kitepost Configuration tool</name>"));
}

// Every case must leave the helper unloaded, its getters on their defaults, and make "print" exit
// with 1.
TEST_F(PolicyTest, DamagedFilesAreTreatedAsAbsent) {
    MakePolicy(Policy(4, "Opt_True", 0, "0"), Policy(204, "Opt_True", 0, "0"));
    const QByteArray good = ReadFileForTest(PolicyPath());
    ASSERT_TRUE(Load().IsPolicyLoaded());

    QByteArray changed = good;
    // XOR with 0x01 flips one bit of one byte after the header, leaving the length unchanged.
    changed[kPolicyHeaderLength + 40] = static_cast<char>(changed[kPolicyHeaderLength + 40] ^ 0x01);
    QByteArray badChecksum = good;
    badChecksum[kPolicyChecksumOffset] = static_cast<char>(badChecksum[kPolicyChecksumOffset] + 1);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"one character changed", changed},
        {"checksum changed", badChecksum},
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(kPolicyHeaderLength - 1)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        WriteFileForTest(PolicyPath(), c.bytes);
        const CPolicyHelper helper = Load();
        EXPECT_FALSE(helper.IsPolicyLoaded()) << c.what;
        bool security = false, options = false;
        helper.GetPagePolicies(security, options);
        EXPECT_TRUE(options) << c.what << ": defaults apply";
        EXPECT_TRUE(helper.GetConfigToolPermitted()) << c.what;

        QProcess tool;
        tool.start(Tool(), {"print", PolicyPath()});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 1) << c.what;
    }
    // An absent file also leaves the policy unloaded.
    QFile::remove(PolicyPath());
    EXPECT_FALSE(Load().IsPolicyLoaded());
}

TEST_F(PolicyTest, ToolRefusesInvalidInput) {
    // Refused inputs: no installpolicy section, a policy without a type, a list whose two items
    // share code 1, and truncated XML.
    const char* inputs[] = {
        "<kitepostpolicy><userpolicy/></kitepostpolicy>",
        "<kitepostpolicy><userpolicy><policy><id>8</id><allowreset>0</"
        "allowreset><enableallowreset>0</enableallowreset>"
        "<value>2</value></policy></userpolicy><installpolicy/></kitepostpolicy>",
        "<kitepostpolicy><userpolicy/><installpolicy><policy><id>207</id><allowreset>0</allowreset>"
        "<enableallowreset>0</enableallowreset><value><it><v>A</v><c>1</c></it><it><v>B</v><c>1</"
        "c></it></value>"
        "</policy></installpolicy></kitepostpolicy>",
        "<kitepostpolicy><userpolicy>",
    };
    for (const char* input : inputs) {
        WriteFileForTest(sandbox.Root() + "bad.xml", input);
        QProcess tool;
        tool.start(Tool(), {"write", sandbox.Root() + "bad.xml", sandbox.Root() + "bad.pol"});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 1) << input;
        // A refused input must leave no output file, not even a partial one.
        EXPECT_FALSE(QFile::exists(sandbox.Root() + "bad.pol")) << input;
    }
}

// The reader's own rules, on plaintext an editing tool might produce.
TEST(PolicyText, SectionsAndMalformedPolicies) {
    // Shared type and reset fields for the text-level cases below.
    const QString opt =
        "<type>Opt_True</type><allowreset>0</allowreset><enableallowreset>0</enableallowreset>";
    CPolicyHelper helper;
    // The load fails without an installpolicy section, yet the user policy already parsed stays in
    // the helper while defaults still apply.
    EXPECT_FALSE(helper.LoadPolicyText("<userpolicy><policy><id>4</id><name>x</name>" + opt +
                                       "<value>0</value></policy></userpolicy>"))
        << "no installpolicy section";
    EXPECT_EQ(helper.UserPolicies().size(), 1) << "what was read is kept, though unused";
    bool security = false, options = false;
    helper.GetPagePolicies(security, options);
    EXPECT_TRUE(options);

    // Opt_True with value 2 ends the section: policy 14 after it is ignored.
    ASSERT_TRUE(helper.LoadPolicyText(
        "<?xml version=\"1.0\"?>\n<userpolicy>\n  <policy><id>4</id><name>a</name>" + opt +
        "<value>0</value></policy>\n  <policy><id>11</id><name>b</name>" + opt +
        "<value>2</value></policy><policy><id>14</id><name>c</name>" + opt +
        "<value>1</value></policy></userpolicy>\r\n<installpolicy></installpolicy>"));
    // A value of 2 for Opt_True stops the section: only policy 4 is kept, and policy 14 after
    // policy 11 leaves its getter on the default. The XML declaration, newlines and CRLF between
    // elements are accepted.
    helper.GetPagePolicies(security, options);
    EXPECT_FALSE(options);
    EXPECT_FALSE(helper.GetHelpdeskPolicy());
    EXPECT_FALSE(helper.GetReportIssueButtonPolicy());
    EXPECT_EQ(helper.UserPolicies().size(), 1);

    // "&amp;lt;" decodes to "&lt;", not "<"; children may come in any order.
    ASSERT_TRUE(helper.LoadPolicyText(
        "<userpolicy><policy><value>a&amp;lt;b</value><type>String</type><id>12</id><name></name>"
        "<allowreset>1</allowreset><enableallowreset>1</enableallowreset></policy></userpolicy>"
        "<installpolicy/><installpolicy></installpolicy>"));
    // A repeated installpolicy section and an empty name are accepted, and entities are decoded in
    // a single pass.
    EXPECT_EQ(helper.GetSupportWebsite(), "a&lt;b");
}

TEST(PolicyText, ScramblingRoundTripsEveryKey) {
    const QString text =
        QString::fromUtf8("<userpolicy><policy><name>é ✓ \x01</name></policy></userpolicy>");
    // Every possible key byte must round-trip, and the key itself is stored at kPolicyKeyOffset.
    for (int key = 0; key < 256; ++key) {
        const QByteArray data = ScramblePolicyText(text, static_cast<quint8>(key));
        EXPECT_EQ(static_cast<quint8>(data[kPolicyKeyOffset]), key);
        QString back;
        ASSERT_TRUE(UnscramblePolicyData(data, back)) << key;
        EXPECT_EQ(back, text) << key;
    }
}

// Reuses the policy fixture so that MakePolicy and Load work here too.
class GovernedSettingsTest : public PolicyTest {};

// Policy 8 is enforced with 0 and overrides the stored 1; policy 9 allows reset, so the user's
// stored 0 beats its 1.
TEST_F(GovernedSettingsTest, EnforcedSwitchWinsAndOverwritesTheUsersChoice) {
    ASSERT_TRUE(SetUseOWAFont(1));
    ASSERT_TRUE(SetInsertSignature(0));
    MakePolicy(Policy(8, "Opt_True", 0, "0") + Policy(9, "Opt_True", 1, "1"));
    const CPolicyHelper helper = Load();
    bool value = true, changeable = true;
    helper.GetUseOWAFontPolicy(value, changeable);
    EXPECT_FALSE(value);
    EXPECT_FALSE(changeable);
    // The sentinel 9 shows that the stored value was really overwritten with 0.
    quint32 stored = 9;
    ASSERT_TRUE(GetUseOWAFont(stored));
    EXPECT_EQ(stored, 0u);

    // Allow-reset leaves the user's stored choice in force.
    helper.GetInsertSignaturePolicy(value, changeable);
    EXPECT_FALSE(value);
    EXPECT_TRUE(changeable);

    // No entry: the user's value, changeable.
    ASSERT_TRUE(SetInsertFileName(0));
    // With no entry, the getter returns the user's stored 0 and reports it changeable.
    helper.GetInsertFileNamePolicy(value, changeable);
    EXPECT_FALSE(value);
    EXPECT_TRUE(changeable);
}

TEST_F(GovernedSettingsTest, MailboxAddressPolicy) {
    const QString preset = "https://preset.example.com/owa/";
    QString address;
    bool changeable = false;

    // Allow-reset while the user has none: the policy's address becomes the user's.
    MakePolicy(Policy(7, "String", 1, preset));
    // With allow-reset and no user address, loading copies the policy's address into the user
    // setting.
    CPolicyHelper helper = Load();
    EXPECT_TRUE(helper.UsesUserMailbox());
    helper.GetMailboxPolicy(address, changeable);
    EXPECT_EQ(address, preset);
    EXPECT_TRUE(changeable);
    QString stored;
    ASSERT_TRUE(GetMailboxURL(stored));
    EXPECT_EQ(stored, preset);

    // Allow-reset with the user's own address: the user's wins and stays.
    ASSERT_TRUE(SetMailboxURL("https://mine.example.com/owa/"));
    // The same helper now reports the user's own address, since allow-reset lets a stored value
    // win.
    helper.GetMailboxPolicy(address, changeable);
    EXPECT_EQ(address, "https://mine.example.com/owa/");

    // Enforced: always written over the user's.
    MakePolicy(Policy(7, "String", 0, "https://enforced.example.com/owa/"));
    // An enforced address is written over the user's and cannot be changed.
    helper = Load();
    EXPECT_FALSE(helper.UsesUserMailbox());
    helper.GetMailboxPolicy(address, changeable);
    EXPECT_EQ(address, "https://enforced.example.com/owa/");
    EXPECT_FALSE(changeable);
    ASSERT_TRUE(GetMailboxURL(stored));
    EXPECT_EQ(stored, "https://enforced.example.com/owa/");

    // A file without entry 7 leaves the user's address alone.
    ASSERT_TRUE(SetMailboxURL("https://mine.example.com/owa/"));
    MakePolicy(Policy(4, "Opt_True", 0, "1"));
    // Without entry 7, the user's address is used unchanged and stays changeable.
    helper = Load();
    helper.GetMailboxPolicy(address, changeable);
    EXPECT_EQ(address, "https://mine.example.com/owa/");
    EXPECT_TRUE(changeable);
}

}  // namespace
