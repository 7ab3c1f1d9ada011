#pragma once

#include <QString>

// Exchange store versions as the response headers of an OWA answer reveal them.
namespace StoreVersion {
constexpr int None = 0;
constexpr int Exchange2000 = 1;  // MS-WebStorage 6.0.x
constexpr int Exchange2003 = 2;  // MS-WebStorage 6.5.x
constexpr int Exchange2007 = 3;  // MS-WebStorage 08.x, or an X-OWA-Version of 8.x
constexpr int Exchange2010 = 4;  // an X-OWA-Version of 14.x
}  // namespace StoreVersion

// The front end's version (first) and the mailbox's (second). An Exchange 2007 front
// end in front of an Exchange 2000/2003 mailbox shows as (1 or 2, 3 or more).
struct CStoreVersions {
    int nFirst = StoreVersion::None;
    int nSecond = StoreVersion::None;
    bool operator==(const CStoreVersions&) const = default;
};

CStoreVersions GetStoreVersions(const QString& rawHeaders);
