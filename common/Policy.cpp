#include "common/Policy.h"

void CPolicyHelper::LoadPolicy() { m_bLoaded = false; }
bool CPolicyHelper::LoadPolicyFile(const QString&) { return false; }
bool CPolicyHelper::LoadPolicyText(const QString&) { return false; }
const CPolicy* CPolicyHelper::FindPolicy(const QList<CPolicy>&, int) { return nullptr; }
void CPolicyHelper::GetPagePolicies(bool& s, bool& o) const { s = o = true; }
bool CPolicyHelper::GetDefaultMailClientPolicy() const { return true; }
void CPolicyHelper::GetMailboxPolicy(QString& a, bool& c) const {
    a.clear();
    c = true;
}
void CPolicyHelper::GetUseOWAFontPolicy(bool& v, bool& c) const { v = c = true; }
void CPolicyHelper::GetInsertSignaturePolicy(bool& v, bool& c) const { v = c = true; }
void CPolicyHelper::GetInsertFileNamePolicy(bool& v, bool& c) const { v = c = true; }
bool CPolicyHelper::GetHelpdeskPolicy() const { return false; }
QString CPolicyHelper::GetSupportWebsite() const { return {}; }
QString CPolicyHelper::GetSupportEmail() const { return {}; }
QString CPolicyHelper::GetReportIssueURL() const { return {}; }
bool CPolicyHelper::GetReportIssueButtonPolicy() const { return false; }
bool CPolicyHelper::GetConfigToolPermitted() const { return true; }
bool CPolicyHelper::UsesUserMailbox() const { return true; }
CPolicyHelper& PolicyHelper() {
    static CPolicyHelper helper;
    return helper;
}
