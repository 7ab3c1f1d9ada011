// Percent-decoding of links. Decoding only ever shortens: each escape stands for one
// character and "+" for one blank.
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "composer/CmdLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromLatin1(fuzz::Bytes(data, size));
    const QString decoded = UrlDecode(text);
    if (decoded.size() > text.size()) {
        fprintf(stderr, "UrlDecode lengthened %lld characters to %lld\n",
                static_cast<long long>(text.size()), static_cast<long long>(decoded.size()));
        abort();
    }
    return 0;
}
