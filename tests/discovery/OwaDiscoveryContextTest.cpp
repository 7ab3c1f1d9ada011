#include "net/discovery/OwaDiscoveryContext.h"

#include <gtest/gtest.h>

#include "net/http/HttpClient.h"
#include "support/XdgSandbox.h"

namespace {

using OwaHttpSessionTest = XdgSandboxTest;

// The session connects to the mailbox host with the credentials held, or with none.
TEST_F(OwaHttpSessionTest, ConnectsToTheMailboxHost) {
    CHttpClient http;
    ASSERT_TRUE(CreateOwaHttpSession(http, "https://mail.example.com:8443/owa/", "EXAMPLE\\jdoe",
                                     "secret", true));
    EXPECT_EQ(http.serverName(), "mail.example.com");
    EXPECT_EQ(http.port(), 8443);
    CHttpClient fresh;
    EXPECT_FALSE(CreateOwaHttpSession(fresh, "mail.example.com/owa/", {}, {}, false))
        << "an address the client cannot parse gives no connection";
}

// The installation's connection time-out applies; a time-out of 0 would end every
// transfer at its first quiet moment and is ignored.
TEST_F(OwaHttpSessionTest, TakesTheInstallationsConnectionTimeout) {
    const struct {
        const char* setting;
        quint32 timeout;
    } rows[] = {{"<connectionTimeout>15000</connectionTimeout>", 15000},
                {"<connectionTimeout>0</connectionTimeout>", 60000},
                {"", 60000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        sandbox.WriteSettings(row.setting);
        CHttpClient http;
        ASSERT_TRUE(CreateOwaHttpSession(http, "http://mail.example.com/owa/", {}, {}, false));
        EXPECT_EQ(http.connectTimeout(), row.timeout);
    }
}

}  // namespace
