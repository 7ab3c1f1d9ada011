#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The administrator's policy file "Kitepost.pol" beside the programs. It fixes or
// pre-sets settings and hides configuration pages. Loaded once at start-up; without a
// valid file every getter answers its built-in default and the user's settings apply.

class CPolicy {
public:
    enum PolicyType {
        String = 0,
        Opt_Enable = 1,
        Opt_True = 2,
        Multi_valued = 3,
        Single_valued = 4
    };

    struct Multi_Value {
        QString sText;
        int nChosen = 0;  // 0 or 1
        bool operator==(const Multi_Value&) const = default;
    };

    virtual ~CPolicy() = default;

    bool bAllowReset = false;  // true: only a default the user may change
    bool bEnableAllowReset = false;
    int nId = 0;
    QString sName;
    PolicyType nType = String;
    QString sValue;           // String
    bool bValue = true;       // Opt_Enable, Opt_True
    QList<Multi_Value> list;  // Multi_valued, Single_valued
};

// The policy numbers.
namespace PolicyId {
constexpr int ShowSecurityTab = 3;
constexpr int ShowOptionsTab = 4;
constexpr int EnableDefaultMailClient = 6;
constexpr int MailboxAddress = 7;
constexpr int UseOWAFont = 8;
constexpr int UseOWASignature = 9;
constexpr int InsertMessageBody = 10;
constexpr int CorporateHelpdesk = 11;
constexpr int SupportWebsite = 12;
constexpr int SupportEmail = 13;
constexpr int ShowReportIssueButton = 14;
constexpr int ReportIssueURL = 15;
constexpr int SilentInstall = 201;
constexpr int InstallTargetLocation = 202;
constexpr int ShowInstallTargetLocation = 203;
constexpr int PermitConfigTool = 204;
constexpr int PermittedMaintenanceActions = 205;
constexpr int SilentMaintenance = 206;
constexpr int SilentMaintenanceAction = 207;
}  // namespace PolicyId

inline constexpr const char* kPolicyFileName = "Kitepost.pol";

class CPolicyHelper {
public:
    virtual ~CPolicyHelper() = default;

    // Reads the policy file beside the executable; sets the loaded flag.
    virtual void LoadPolicy();
    // Reads the given file (kppolicy and tests).
    bool LoadPolicyFile(const QString& path);
    // Parses unscrambled text; true when both sections were found.
    bool LoadPolicyText(const QString& plaintext);

    bool IsPolicyLoaded() const { return m_bLoaded; }
    static const CPolicy* FindPolicy(const QList<CPolicy>& list, int id);

    const QList<CPolicy>& UserPolicies() const { return m_userPolicies; }
    const QList<CPolicy>& InstallPolicies() const { return m_installPolicies; }

    void GetPagePolicies(bool& bShowSecurity, bool& bShowOptions) const;
    bool GetDefaultMailClientPolicy() const;
    // The mailbox address and whether the user may change it; may write "URL".
    void GetMailboxPolicy(QString& address, bool& bChangeable) const;
    // The switch and whether the user may change it; an enforced policy is written
    // into the user's registry value.
    void GetUseOWAFontPolicy(bool& bValue, bool& bChangeable) const;
    void GetInsertSignaturePolicy(bool& bValue, bool& bChangeable) const;
    void GetInsertFileNamePolicy(bool& bValue, bool& bChangeable) const;
    bool GetHelpdeskPolicy() const;
    QString GetSupportWebsite() const;
    QString GetSupportEmail() const;
    QString GetReportIssueURL() const;
    bool GetReportIssueButtonPolicy() const;
    bool GetConfigToolPermitted() const;

    // Does the mailbox policy leave the user's own address in force (no file, no
    // entry 7, or entry 7 allows reset)?
    bool UsesUserMailbox() const;

private:
    bool FlagPolicy(const QList<CPolicy>& list, int id, bool bDefault) const;
    QString TextPolicy(int id) const;
    void SwitchPolicy(int id, const char* valueName, bool& bValue, bool& bChangeable) const;

    QList<CPolicy> m_userPolicies;
    QList<CPolicy> m_installPolicies;
    bool m_bLoaded = false;
};

// The process-wide policy object.
CPolicyHelper& PolicyHelper();
