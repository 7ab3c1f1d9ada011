// The policy file. The first byte picks the layer: even, the rest is a whole file
// (header, key, checksum, scrambled text) as it lies beside the programs; odd, the rest
// is the plain text, which is scrambled with the second byte as key and must read back
// unchanged before the policies are read from it.
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "common/Policy.h"
#include "common/PolicyFormat.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    QString plaintext;
    if (data[0] % 2 == 0) {
        if (!UnscramblePolicyData(fuzz::Bytes(data + 1, size - 1), plaintext)) return 0;
    } else {
        // The format cannot carry U+0000: a zero unit is stored as the key itself, and a
        // stored key reads back as the key. No policy text holds one.
        plaintext = fuzz::Text(data + 2, size - 2).remove(QChar(u'\0'));
        QString unscrambled;
        if (!UnscramblePolicyData(ScramblePolicyText(plaintext, data[1]), unscrambled) ||
            unscrambled != plaintext) {
            fprintf(stderr, "a scrambled policy text did not read back unchanged\n");
            abort();
        }
    }
    TokenisePolicyText(plaintext);
    CPolicyHelper helper;
    if (helper.LoadPolicyText(plaintext)) {
        bool a = false;
        bool b = false;
        helper.GetPagePolicies(a, b);
        QString address;
        helper.GetMailboxPolicy(address, a);
        helper.GetSupportWebsite();
        FormatPolicyText(helper.UserPolicies(), helper.InstallPolicies());
    }
    return 0;
}
