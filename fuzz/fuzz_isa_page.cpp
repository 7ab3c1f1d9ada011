// The ISA Server 2004 and 2006 sign-in pages and the posts built from what they yield.
#include "FuzzInput.h"
#include "net/discovery/IsaFormValues.h"
#include "net/signin/SignInForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString body = fuzz::Text(data, size);
    // The credentials contain a backslash, "&" and "=", so building the post has to cope with
    // characters that carry meaning in a form body.
    const CSignInCredentials credentials{QStringLiteral("DOMAIN\\user"), QStringLiteral("p&w=d")};
    CSignInPost post;
    QByteArray destination;
    // A post is built only when its reader succeeds. ISA 2004 is built with the flag false and ISA
    // 2006 with it true, and both reuse the same post object.
    if (ReadIsa2004Destination(body, destination))
        BuildIsaSignInPost(OwaPageIsa2004Logon, fuzz::AnsweredUrl(), destination, {}, credentials,
                           false, post);
    QByteArray curl;
    QByteArray formdir;
    if (ReadIsa2006Values(fuzz::AnsweredUrl(), body, curl, formdir))
        BuildIsaSignInPost(OwaPageIsa2006Logon, fuzz::AnsweredUrl(), curl, formdir, credentials,
                           true, post);
    return 0;
}
