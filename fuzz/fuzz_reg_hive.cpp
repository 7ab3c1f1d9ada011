// The .reg hive files that stand in for the registry. What a hive reads as is written
// back in a form that reads as the same thing.
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "platform/RegHive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    CRegHive hive;
    if (!hive.Parse(fuzz::Bytes(data, size), root)) return 0;
    const QByteArray written = hive.Format(root);
    CRegHive again;
    if (!again.Parse(written, root) || again.Format(root) != written) {
        fprintf(stderr, "a hive did not read back as written:\n%s\n", written.constData());
        abort();
    }
    return 0;
}
