/*
 * Table-driven check that GetStoreVersions reads the MS-WebStorage and X-OWA-Version headers of a
 * response into a pair of version numbers. The pair is {0, 0} when nothing is recognised. Worked
 * values from the table: 6.0 gives 1, 6.5 gives 2, 08.01 gives 3, and an X-OWA-Version of 8 or 14
 * sets both numbers to 3 or 4.
 */
#include "net/signin/StoreVersions.h"

#include <gtest/gtest.h>

namespace {

TEST(GetStoreVersions, FromOwaVersionAndWebStorageHeaders) {
    // Most cases start with a status line, because a header at the very start of the text is not
    // counted.
    const QString status = "HTTP/1.1 200 OK\r\n";
    // The name labels each row so that a failure names the case that broke.
    struct Case {
        const char* name;
        QString headers;
        CStoreVersions versions;
    } cases[] = {
        {"2003 front end, 2007 mailbox",
         status +
             "MS-WebStorage: 6.5.7638.1\r\nSet-Cookie: a=b\r\nMS-WebStorage: 08.01.0240.003\r\n",
         {2, 3}},
        {"an X-OWA-Version of 8 wins",
         status + "MS-WebStorage: 6.5.7638.1\r\nX-OWA-Version: 8.1.240.5\r\n",
         {3, 3}},
        {"an X-OWA-Version of 14", status + "X-OWA-Version: 14.1.218.13\r\n", {4, 4}},
        {"the X-OWA-Version name is matched exactly",
         status + "x-owa-version: 8.1.240.5\r\n",
         {0, 0}},
        {"X-OWA-Version at the very start does not count", "X-OWA-Version: 8.1\r\n", {0, 0}},
        {"one Exchange 2003 store", status + "ms-webstorage:   6.5.6944.0  \r\n", {2, 2}},
        {"one Exchange 2000 store", status + "MS-WEBSTORAGE: 6.0.6249.0\r\n", {1, 1}},
        {"a lone 2007 store stays alone", status + "MS-WebStorage: 08.01.0240.003\r\n", {3, 0}},
        {"6.x with another minor", status + "MS-WebStorage: 6.7.1.0\r\n", {0, 0}},
        {"too short a value", status + "MS-WebStorage: 6.5.\r\n", {0, 0}},
        {"no store header", status + "Server: test\r\n", {0, 0}},
    };
    // Every case runs even after one fails, and each failure message carries the case's name.
    for (const Case& c : cases) EXPECT_EQ(GetStoreVersions(c.headers), c.versions) << c.name;
}

}  // namespace
