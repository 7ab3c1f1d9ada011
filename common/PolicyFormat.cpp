#include "common/PolicyFormat.h"

QByteArray ScramblePolicyText(const QString&, quint8) { return {}; }
bool UnscramblePolicyData(const QByteArray&, QString&) { return false; }
QVector<CPolicyDocElem> TokenisePolicyText(const QString&) { return {}; }
QString FormatPolicyText(const QList<CPolicy>&, const QList<CPolicy>&) { return {}; }
QString PolicyTypeName(CPolicy::PolicyType) { return {}; }
bool PolicyTypeFromName(const QString&, CPolicy::PolicyType&) { return false; }
