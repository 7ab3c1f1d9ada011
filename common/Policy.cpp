/*
 * Loads the administrator's policy file into two CPolicy lists and answers settings queries from
 * them. LoadPolicy checks who owns the file, LoadPolicyFile reads and unscrambles it, and
 * LoadPolicyText tokenises it into a flat list of tags and text, each with a depth. ReadSection
 * and ReadPolicy then walk that list by index ranges, finding each child by name and depth. The
 * getters check m_bLoaded first and otherwise fall back to built-in defaults or the user's stored
 * settings, while SwitchPolicy and GetMailboxPolicy write enforced values back into those
 * settings.
 */
#include "common/Policy.h"

#include <QFile>
#include <QFileInfo>

#include "common/Log.h"
#include "common/PolicyFormat.h"
#include "common/Settings.h"
#include "platform/Paths.h"

namespace {

using Elements = QVector<CPolicyDocElem>;

// The first element of this kind, name and depth in [from, to); -1 when none.
qsizetype FindElement(const Elements& elements, CPolicyDocElem::Kind kind, const QString& name,
                      int depth, qsizetype from, qsizetype to) {
    // Both bounds are checked, so a `to` beyond the vector cannot index past its end. Matching on
    // depth as well as name skips an element of the same name at another nesting level.
    for (qsizetype i = from; i < to && i < elements.size(); ++i) {
        const CPolicyDocElem& e = elements[i];
        if (e.nKind == kind && e.nDepth == depth && e.sText == name) return i;
    }
    return -1;
}

// The [open, close] pair of a child element within [from, to).
bool FindChild(const Elements& elements, const QString& name, int depth, qsizetype from,
               qsizetype to, qsizetype& open, qsizetype& close) {
    // The closing tag is searched from open + 1 at the same depth, because the tokeniser gives an
    // opening tag and its closing tag the same depth.
    open = FindElement(elements, CPolicyDocElem::OpeningTag, name, depth, from, to);
    if (open < 0) return false;
    close = FindElement(elements, CPolicyDocElem::ClosingTag, name, depth, open + 1, to);
    return close >= 0;
}

// A text child: empty, or exactly one text element between its tags.
bool ReadText(const Elements& elements, const QString& name, int depth, qsizetype from,
              qsizetype to, QString& text) {
    qsizetype open = 0, close = 0;
    if (!FindChild(elements, name, depth, from, to, open, close)) return false;
    // Adjacent tags, for example an opening tag at index 5 and its closing tag at 6, mean empty
    // text, which counts as found.
    if (close == open + 1) {
        text.clear();
        return true;
    }
    // Exactly one Text element may sit between the tags; a nested tag makes close larger than open
    // + 2, and the read fails.
    if (close == open + 2 && elements[open + 1].nKind == CPolicyDocElem::Text) {
        text = elements[open + 1].sText;
        return true;
    }
    return false;
}

// Accepts only a value of 0 or 1. The digit check turns away text with a sign, such as "+1",
// before toInt sees it; leading zeros pass, so "001" reads as 1.
bool ReadBit(const Elements& elements, const QString& name, int depth, qsizetype from, qsizetype to,
             int& bit) {
    QString text;
    if (!ReadText(elements, name, depth, from, to, text) || text.isEmpty()) return false;
    for (QChar c : text) {
        if (!c.isDigit()) return false;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || (value != 0 && value != 1)) return false;
    bit = value;
    return true;
}

// Reads one policy from the elements strictly inside its policy tags, with each child at depth 3.
// Every child is searched from `from`, so their order in the file does not matter. The id, name,
// type, allowreset, enableallowreset and value children are all required, and any missing or
// malformed one fails the whole policy.
bool ReadPolicy(const Elements& elements, qsizetype from, qsizetype to, CPolicy& policy) {
    // Starts from defaults, so fields that this type does not use, such as list for a String
    // policy, keep their default values.
    policy = CPolicy();
    QString text;
    if (!ReadText(elements, QStringLiteral("id"), 3, from, to, text) || text.isEmpty())
        return false;
    // Only ASCII digits pass. toLongLong is used so that an id past the int range can be rejected:
    // "2147483648" parses but fails the bound, and "0" fails as well.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    if (!ok || id <= 0 || id > 0x7FFFFFFF) return false;
    policy.nId = static_cast<int>(id);
    // The name may be empty; only its tags must be present.
    if (!ReadText(elements, QStringLiteral("name"), 3, from, to, policy.sName)) return false;
    if (!ReadText(elements, QStringLiteral("type"), 3, from, to, text) ||
        !PolicyTypeFromName(text, policy.nType))
        return false;
    int bit = 0;
    if (!ReadBit(elements, QStringLiteral("allowreset"), 3, from, to, bit)) return false;
    policy.bAllowReset = bit != 0;
    if (!ReadBit(elements, QStringLiteral("enableallowreset"), 3, from, to, bit)) return false;
    policy.bEnableAllowReset = bit != 0;

    // nType comes from PolicyTypeFromName, so the value child is read in the form that type
    // prescribes.
    switch (policy.nType) {
        case CPolicy::String:
            return ReadText(elements, QStringLiteral("value"), 3, from, to, policy.sValue);
        case CPolicy::Opt_Enable:
        case CPolicy::Opt_True:
            if (!ReadBit(elements, QStringLiteral("value"), 3, from, to, bit)) return false;
            policy.bValue = bit != 0;
            return true;
        case CPolicy::Multi_valued:
        case CPolicy::Single_valued: {
            qsizetype open = 0, close = 0;
            if (!FindChild(elements, QStringLiteral("value"), 3, from, to, open, close))
                return false;
            // Items are "it" elements at depth 4 inside value, each holding "v" and "c" at depth
            // 5. The scan resumes after each item's closing tag, so items are appended in file
            // order.
            qsizetype at = open + 1;
            int chosen = 0;
            for (;;) {
                qsizetype itOpen = 0, itClose = 0;
                // The loop stops at the first missing or malformed item, and the items before it
                // are kept.
                if (!FindChild(elements, QStringLiteral("it"), 4, at, close, itOpen, itClose))
                    break;
                CPolicy::Multi_Value item;
                if (!ReadText(elements, QStringLiteral("v"), 5, itOpen + 1, itClose, item.sText) ||
                    !ReadBit(elements, QStringLiteral("c"), 5, itOpen + 1, itClose, item.nChosen))
                    break;
                chosen += item.nChosen;
                policy.list.append(item);
                at = itClose + 1;
            }
            // At least one item is required. For example, a Single_valued policy with c values 0,
            // 1, 0 has chosen 1 and passes, while 1, 1 gives 2 and fails. A Multi_valued policy
            // accepts any count, including none chosen.
            if (policy.list.isEmpty()) return false;
            return policy.nType == CPolicy::Multi_valued || chosen == 1;
        }
    }
    // This is reached only for a type value outside the five handled cases.
    return false;
}

// Reads the policies of one section; false when the section is missing.
bool ReadSection(const Elements& elements, const QString& section, QList<CPolicy>& list) {
    // Sections sit at depth 1 and policies at depth 2. An empty section returns true with no
    // entries, but a missing section returns false.
    qsizetype open = 0, close = 0;
    if (!FindChild(elements, section, 1, 0, elements.size(), open, close)) return false;
    qsizetype at = open + 1;
    for (;;) {
        qsizetype policyOpen = 0, policyClose = 0;
        if (!FindChild(elements, QStringLiteral("policy"), 2, at, close, policyOpen, policyClose))
            break;
        CPolicy policy;
        // Policies after a malformed one in the same section are not read, while those already
        // appended stay in the list.
        if (!ReadPolicy(elements, policyOpen + 1, policyClose, policy))
            break;  // a malformed policy ends its section
        list.append(policy);
        at = policyClose + 1;
    }
    return true;
}

}  // namespace

void CPolicyHelper::LoadPolicy() {
    const QString path = PolicyFolder() + QLatin1String(kPolicyFileName);
    // An installed program obeys only a file that the administrator placed: one a user
    // could have written or replaced is treated as absent.
    if (PolicyNeedsRootOwnership() && QFileInfo::exists(path) && !IsRootOwned(path)) {
        // Both lists and the loaded flag are cleared, so the getters answer their defaults even if
        // an earlier load succeeded. A missing file skips this branch, and LoadPolicyFile then
        // fails to open it.
        WriteLog(QStringLiteral("Policy file ignored, as it is not owned by root alone: ") + path,
                 "CPolicyHelper::LoadPolicy");
        m_userPolicies.clear();
        m_installPolicies.clear();
        m_bLoaded = false;
        return;
    }
    // The return value is not used; m_bLoaded records the outcome.
    LoadPolicyFile(path);
}

bool CPolicyHelper::LoadPolicyFile(const QString& path) {
    // Clearing comes before any step that can fail, so a failed open, checksum or parse leaves the
    // helper empty and not loaded.
    m_userPolicies.clear();
    m_installPolicies.clear();
    m_bLoaded = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString plaintext;
    // A file that is too short or fails its checksum ends the load here, before any parsing.
    if (!UnscramblePolicyData(file.readAll(), plaintext)) return false;
    return LoadPolicyText(plaintext);
}

bool CPolicyHelper::LoadPolicyText(const QString& plaintext) {
    m_userPolicies.clear();
    m_installPolicies.clear();
    const Elements elements = TokenisePolicyText(plaintext);
    // Both sections are required, and userpolicy is read first. If it is missing, && skips the
    // install section. If only the install section is missing, the user entries read so far remain
    // visible through UserPolicies() while m_bLoaded is false.
    m_bLoaded = ReadSection(elements, QStringLiteral("userpolicy"), m_userPolicies) &&
                ReadSection(elements, QStringLiteral("installpolicy"), m_installPolicies);
    return m_bLoaded;
}

// The first entry with a matching id wins when ids repeat. The pointer refers into the list and
// holds only until that list is cleared or reloaded.
const CPolicy* CPolicyHelper::FindPolicy(const QList<CPolicy>& list, int id) {
    for (const CPolicy& policy : list) {
        if (policy.nId == id) return &policy;
    }
    return nullptr;
}

bool CPolicyHelper::FlagPolicy(const QList<CPolicy>& list, int id, bool bDefault) const {
    // The policy's type is not checked: a matching entry of a String or list type answers bValue's
    // default of true.
    if (!m_bLoaded) return bDefault;
    const CPolicy* policy = FindPolicy(list, id);
    return policy ? policy->bValue : bDefault;
}

QString CPolicyHelper::TextPolicy(int id) const {
    // Only the user list is searched; the result is empty when nothing is loaded or the id is
    // absent.
    if (!m_bLoaded) return QString();
    const CPolicy* policy = FindPolicy(m_userPolicies, id);
    return policy ? policy->sValue : QString();
}

void CPolicyHelper::GetPagePolicies(bool& bShowSecurity, bool& bShowOptions) const {
    bShowSecurity = FlagPolicy(m_userPolicies, PolicyId::ShowSecurityTab, true);
    bShowOptions = FlagPolicy(m_userPolicies, PolicyId::ShowOptionsTab, true);
}

bool CPolicyHelper::GetDefaultMailClientPolicy() const {
    return FlagPolicy(m_userPolicies, PolicyId::EnableDefaultMailClient, true);
}

void CPolicyHelper::GetMailboxPolicy(QString& address, bool& bChangeable) const {
    // Cases: with no file or no entry, the user's own address is returned and stays changeable. If
    // the entry allows reset, the user's address wins, and the policy value is used and stored
    // only when the user has none. If the entry does not allow reset, address stays empty here, so
    // the policy value always replaces and overwrites the user's address.
    address.clear();
    bChangeable = true;
    if (!m_bLoaded) {
        GetMailboxURL(address);
        return;
    }
    const CPolicy* policy = FindPolicy(m_userPolicies, PolicyId::MailboxAddress);
    if (!policy) {
        // A policy file without a mailbox entry leaves the user's address in force (and
        // never overwrites it with an empty one).
        GetMailboxURL(address);
        return;
    }
    bChangeable = policy->bAllowReset;
    // A failed lookup of the user's address counts as having no address.
    if (policy->bAllowReset && !GetMailboxURL(address)) address.clear();
    if (address.isEmpty()) {
        // An enforced address, or a preset one while the user has none, becomes the
        // user's stored address.
        address = policy->sValue;
        SetMailboxURL(address);
    }
}

void CPolicyHelper::SwitchPolicy(int id, const char* valueName, bool& bValue,
                                 bool& bChangeable) const {
    // Defaults when nothing applies are on and changeable. An enforced entry (bAllowReset false)
    // is written into the user's value and returned without reading it. Otherwise a stored value
    // overrides: for example, a resettable entry with value 0 and a stored 1 answers 1, and with
    // nothing stored the entry's 0 stands.
    bValue = true;
    bChangeable = true;
    if (m_bLoaded) {
        const CPolicy* policy = FindPolicy(m_userPolicies, id);
        if (policy) {
            bChangeable = policy->bAllowReset;
            bValue = policy->bValue;
            if (!policy->bAllowReset) {
                RegWriteDword(HKEY_CURRENT_USER, QString::fromLatin1(kProductKey),
                              QString::fromLatin1(valueName), bValue ? 1 : 0);
                return;
            }
        }
    }
    quint32 stored = 0;
    // RegReadDword succeeds only for a 4-byte DWORD, so any other stored form leaves bValue
    // unchanged.
    if (RegReadDword(HKEY_CURRENT_USER, QString::fromLatin1(kProductKey),
                     QString::fromLatin1(valueName), stored))
        bValue = stored != 0;
}

void CPolicyHelper::GetUseOWAFontPolicy(bool& bValue, bool& bChangeable) const {
    SwitchPolicy(PolicyId::UseOWAFont, kValueUseOWAFont, bValue, bChangeable);
}

void CPolicyHelper::GetInsertSignaturePolicy(bool& bValue, bool& bChangeable) const {
    SwitchPolicy(PolicyId::UseOWASignature, kValueInsertSignature, bValue, bChangeable);
}

void CPolicyHelper::GetInsertFileNamePolicy(bool& bValue, bool& bChangeable) const {
    SwitchPolicy(PolicyId::InsertMessageBody, kValueInsertFileName, bValue, bChangeable);
}

bool CPolicyHelper::GetHelpdeskPolicy() const {
    // Unlike most switches, this one defaults to off when no entry applies.
    return FlagPolicy(m_userPolicies, PolicyId::CorporateHelpdesk, false);
}

QString CPolicyHelper::GetSupportWebsite() const { return TextPolicy(PolicyId::SupportWebsite); }
QString CPolicyHelper::GetSupportEmail() const { return TextPolicy(PolicyId::SupportEmail); }
QString CPolicyHelper::GetReportIssueURL() const { return TextPolicy(PolicyId::ReportIssueURL); }

bool CPolicyHelper::GetReportIssueButtonPolicy() const {
    return FlagPolicy(m_userPolicies, PolicyId::ShowReportIssueButton, false);
}

bool CPolicyHelper::GetConfigToolPermitted() const {
    // This is the only getter here that consults the install section.
    return FlagPolicy(m_installPolicies, PolicyId::PermitConfigTool, true);
}

bool CPolicyHelper::UsesUserMailbox() const {
    // Follows the same branches as GetMailboxPolicy: true exactly when that method would let the
    // user's own address win.
    if (!m_bLoaded) return true;
    const CPolicy* policy = FindPolicy(m_userPolicies, PolicyId::MailboxAddress);
    return !policy || policy->bAllowReset;
}

CPolicyHelper& PolicyHelper() {
    // A function-local static is constructed on the first call, and that construction is
    // thread-safe. Its lists stay empty until LoadPolicy or LoadPolicyFile is called.
    static CPolicyHelper helper;
    return helper;
}
