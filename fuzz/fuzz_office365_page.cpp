// The Office 365 login page and its automatic follow-up form, and the post built from
// what they yield.
#include "FuzzInput.h"
#include "net/signin/Office365Parsers.h"
#include "net/signin/SignInForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = fuzz::Text(data, size);
    const Office365LoginPageParser login(page);
    if (login.IsComplete())
        BuildOffice365SignInPost(
            login, CSignInCredentials{QStringLiteral("u@example.com"), QStringLiteral("p&w=d")});
    const Office365AutoLoginParser follow(page);
    follow.IsComplete();
    return 0;
}
