#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/Policy.h"

// The readable form of a policy file that administrators edit:
//   <kitepostpolicy>
//     <userpolicy>
//       <policy>
//         <id>7</id> <name>Mailbox address</name> <type>String</type>
//         <allowreset>0</allowreset> <enableallowreset>0</enableallowreset>
//         <value>https://mail.example.com/owa/</value>
//       </policy>
//       ...
//     </userpolicy>
//     <installpolicy> ... </installpolicy>
//   </kitepostpolicy>
// Multi_valued and Single_valued values hold <it><v>text</v><c>0 or 1</c></it> items.
// <name> and <type> may be left out for the known policy numbers.

// Reads the readable form; on failure `error` says what is wrong.
bool ReadPolicyXml(const QByteArray& xml, QList<CPolicy>& userPolicies,
                   QList<CPolicy>& installPolicies, QString& error);
QByteArray WritePolicyXml(const QList<CPolicy>& userPolicies,
                          const QList<CPolicy>& installPolicies);
// Every known policy with its built-in default, as a starting point.
void TemplatePolicies(QList<CPolicy>& userPolicies, QList<CPolicy>& installPolicies);
