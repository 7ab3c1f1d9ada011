// The OWA 2010 signature answer (the client cache page), in plain text and HTML.
#include "FuzzInput.h"
#include "builder/owa/Owa2010Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer = fuzz::Text(data, size);
    QByteArray signature;
    COwa2010Signature::SignatureFromAnswer(answer, true, signature);
    COwa2010Signature::SignatureFromAnswer(answer, false, signature);
    return 0;
}
