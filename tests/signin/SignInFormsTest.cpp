/*
 * Checks the form posts that the sign-in builders produce for each kind of logon page: the address
 * posted to, the Referer and the exact urlencoded body. It also checks how the public-computer
 * switch changes the flags and trusted fields, and which inputs make a builder refuse. One set of
 * credentials is shared by all cases, with its expected encoded forms beside it. The ISA cases use
 * page fixtures, and the Office 365 case loads a fixture login page.
 */
#include "net/signin/SignInForms.h"

#include <gtest/gtest.h>

#include "PageFixtures.h"
#include "net/signin/Office365Parsers.h"

namespace {

// The user and password hold a backslash, dot, ampersand, space and plus, so every body below also
// checks the percent-encoding: "\\" becomes %5C, "." becomes %2E, "&" becomes %26, " " becomes %20
// and "+" becomes %2B.
const CSignInCredentials kCredentials{"EXAMPLE\\j.doe", "p&ss w+rd"};
const QByteArray kUser = "EXAMPLE%5Cj%2Edoe";
const QByteArray kPassword = "p%26ss%20w%2Brd";

// The post goes to the mailbox's scheme and host, without its port, at the fixed owaauth.dll path.
// The destination keeps the whole mailbox address, port included, percent-encoded.
TEST(SignInForms, Owa2003PostsToTheMailboxHost) {
    const QString mailbox = "https://mail.example.com:8443/exchange/jdoe";
    const QByteArray destination = "https%3A%2F%2Fmail%2Eexample%2Ecom%3A8443%2Fexchange%2Fjdoe";
    CSignInPost post;
    // With false as the third argument the body carries flags=6 and trusted=4. With true (the
    // second call) it carries flags=2 and trusted=0. The Referer stays empty.
    ASSERT_TRUE(BuildOwa2003SignInPost(mailbox, kCredentials, false, post));
    EXPECT_EQ(post.sUrl, "https://mail.example.com/exchweb/bin/auth/owaauth.dll");
    EXPECT_EQ(post.sReferer, "");
    EXPECT_EQ(post.sBody, "destination=" + destination + "&flags=6&username=" + kUser +
                              "&password=" + kPassword +
                              "&SubmitCreds=Log+On&forcedownlevel=0&trusted=4");

    ASSERT_TRUE(BuildOwa2003SignInPost(mailbox, kCredentials, true, post));
    EXPECT_EQ(post.sBody, "destination=" + destination + "&flags=2&username=" + kUser +
                              "&password=" + kPassword +
                              "&SubmitCreds=Log+On&forcedownlevel=0&trusted=0");

    // An address without a scheme is refused.
    EXPECT_FALSE(BuildOwa2003SignInPost("mail.example.com/exchange", kCredentials, false, post));
}

// The post address comes from the first argument, the page that answered. Its scheme is kept even
// when the mailbox uses another one, its path is replaced and its query is dropped. Only the
// destination comes from the mailbox.
TEST(SignInForms, Owa2007or2010PostsToTheHostThatAnswered) {
    CSignInPost post;
    ASSERT_TRUE(BuildOwa2007or2010SignInPost("http://cas.example.com/owa/auth/logon.aspx?url=x",
                                             "https://mail.example.com/owa", kCredentials, false,
                                             post));
    EXPECT_EQ(post.sUrl, "http://cas.example.com/owa/auth/owaauth.dll");
    // Unlike the 2003 form, the flags here are 4 and 0 rather than 6 and 2, and no SubmitCreds
    // field is sent.
    EXPECT_EQ(post.sBody, "destination=https%3A%2F%2Fmail%2Eexample%2Ecom%2Fowa&flags=4&username=" +
                              kUser + "&password=" + kPassword + "&forcedownlevel=0&trusted=4");

    ASSERT_TRUE(BuildOwa2007or2010SignInPost("https://cas.example.com/owa/", "https://m/owa",
                                             kCredentials, true, post));
    EXPECT_EQ(post.sUrl, "https://cas.example.com/owa/auth/owaauth.dll");
    EXPECT_EQ(post.sBody, "destination=https%3A%2F%2Fm%2Fowa&flags=0&username=" + kUser +
                              "&password=" + kPassword + "&forcedownlevel=0&trusted=0");
}

// The post goes to CookieAuth.dll?Logon on the second argument's host. The destination in the
// third argument goes into the Referer and the body without percent-encoding.
TEST(SignInForms, Isa2004SendsTheDestinationAsTheFormCarriedIt) {
    CSignInPost post;
    ASSERT_TRUE(BuildIsaSignInPost(OwaPageIsa2004Logon, "https://isa.example.com/exchange",
                                   "https://isa.example.com/exchange/", "", kCredentials, false,
                                   post));
    EXPECT_EQ(post.sUrl, "https://isa.example.com/CookieAuth.dll?Logon");
    EXPECT_EQ(
        post.sReferer,
        "https://isa.example.com/CookieAuth.dll?GetLogon?url=https://isa.example.com/exchange/"
        "&reason=0");
    EXPECT_EQ(post.sBody,
              "destination=https://isa.example.com/exchange/&flags=2&username=" + kUser +
                  "&password=" + kPassword + "&SubmitCreds=Log+On&forcedownlevel=0&trusted=0");

    // ISA's trusted flag reads the other way round: 4 on a public computer.
    ASSERT_TRUE(BuildIsaSignInPost(OwaPageIsa2004Logon, "https://isa.example.com/exchange", "d", "",
                                   kCredentials, true, post));
    // Only the end of the body is checked here, because only the trusted value changes.
    EXPECT_TRUE(post.sBody.endsWith("&trusted=4"));
}

// The ISA 2006 form puts its fields in a different order, with SubmitCreds last. The curl and
// formdir values pass unencoded into both the Referer and the body, and trusted is 4 for a public
// computer.
TEST(SignInForms, Isa2006SendsCurlAndFormdir) {
    CSignInPost post;
    ASSERT_TRUE(BuildIsaSignInPost(OwaPageIsa2006Logon, "http://isa.example.com/owa/", "Z2FowaZ2F",
                                   "3", kCredentials, true, post));
    EXPECT_EQ(post.sUrl, "http://isa.example.com/CookieAuth.dll?Logon");
    EXPECT_EQ(post.sReferer,
              "http://isa.example.com/CookieAuth.dll?GetLogon?reason=0&formdir=3&curl=Z2FowaZ2F");
    EXPECT_EQ(post.sBody, "curl=Z2FowaZ2F&flags=0&forcedownlevel=0&formdir=3&trusted=4&username=" +
                              kUser + "&password=" + kPassword + "&SubmitCreds=Log+On");
}

// A non-ISA page kind is refused, and so is an ISA page whose address has no scheme.
TEST(SignInForms, IsaRefusesOtherKindsAndBadAddresses) {
    CSignInPost post;
    EXPECT_FALSE(
        BuildIsaSignInPost(OwaPage2010Logon, "https://isa/", "v", "3", kCredentials, false, post));
    EXPECT_FALSE(
        BuildIsaSignInPost(OwaPageIsa2006Logon, "isa/owa", "v", "3", kCredentials, false, post));
}

TEST(SignInForms, PlaceholdersInValuesStayText) {
    // A "%s" inside a form's own value must not take the next value's place.
    CSignInPost post;
    // "a%sb" and "%d" must reach the body literally, with the user and password still in their own
    // places.
    ASSERT_TRUE(BuildIsaSignInPost(OwaPageIsa2006Logon, "https://isa/", "a%sb", "%d", {"u", "p"},
                                   false, post));
    EXPECT_EQ(post.sBody,
              "curl=a%sb&flags=0&forcedownlevel=0&formdir=%d&trusted=0&username=u&password=p&"
              "SubmitCreds=Log+On");
}

// The post address is the one the parser found on the page. The login is percent-encoded, e.g. "@"
// becomes %40, and the page's token values follow in their encoded form among the fixed fields, in
// this order.
TEST(SignInForms, Office365PostsTheEncodedTokens) {
    const Office365LoginPageParser page(LoadPage("o365-login.html"));
    const CSignInPost post = BuildOffice365SignInPost(page, {"j.doe@example.com", "secret"});
    EXPECT_EQ(post.sUrl, page.sPostUrl);
    EXPECT_EQ(
        post.sBody,
        "login=j%2Edoe%40example%2Ecom&passwd=secret&type=11&LoginOptions=3&NewUser=1&MEST=&"
        "PPSX=Yz0xNDAwMDAwMDAwO2I9MTtzPTE%3D&PPFT=CfRmvZ9e%21Xy7%2AKx8%24%24&idsbho=1&PwdPad=&"
        "sso=&i1=&i2=1&i3=&i4=&i12=1");
}

}  // namespace
