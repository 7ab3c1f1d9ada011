#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include "common/Policy.h"

// The scrambled form of "Kitepost.pol", shared by the programs and tools/kppolicy.
//
//   offset 0 .. 15  header of 16 random bytes, chosen anew for every write, except:
//   offset 5        K, the scrambling key
//   offset 9, 10    checksum, 16-bit little-endian: the sum of all plaintext UTF-16
//                   code units modulo 65536
//   offset 16 ..    the plaintext as UTF-16LE without byte-order mark, each code unit
//                   u stored as u XOR K, except that a unit equal to K is stored as is
inline constexpr int kPolicyHeaderLength = 16;
inline constexpr int kPolicyKeyOffset = 5;
inline constexpr int kPolicyChecksumOffset = 9;

// Scrambles `plaintext` with key `key` and a random header.
QByteArray ScramblePolicyText(const QString& plaintext, quint8 key);
// Unscrambles a whole file; false when it is too short or the checksum does not match.
bool UnscramblePolicyData(const QByteArray& data, QString& plaintext);

// Element of the tokenised plaintext.
struct CPolicyDocElem {
    enum Kind { OpeningTag = 0, ClosingTag = 1, Text = 2 };
    Kind nKind = OpeningTag;
    QString sText;
    int nDepth = 0;
};
QVector<CPolicyDocElem> TokenisePolicyText(const QString& plaintext);

// The plaintext of two policy lists, as the writer lays it out.
QString FormatPolicyText(const QList<CPolicy>& userPolicies, const QList<CPolicy>& installPolicies);
QString PolicyTypeName(CPolicy::PolicyType type);

// The policies the programs know, with their display names, types and built-in
// defaults (for the administrator tool). Items are the choices of the list types.
struct PolicyDefinition {
    int id;
    const char* name;
    CPolicy::PolicyType type;
    bool defaultValue;
    const char* item0 = nullptr;
    const char* item1 = nullptr;
    const char* item2 = nullptr;
};
const QList<PolicyDefinition>& PolicyDefinitions();
const PolicyDefinition* FindPolicyDefinition(int id);
bool PolicyTypeFromName(const QString& name, CPolicy::PolicyType& type);
