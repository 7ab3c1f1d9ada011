#pragma once

#include <QtGlobal>

class CBuildOwaMail;
class CHttpClient;

// The build's discovery and sign-in step: runs the network layer's discovery on the
// build's own state (address, server kind, credentials, error text, result code) and
// reports its progress through the build, so a cancel reaches it. `bSavingAllowed`:
// a sign-in prompt may offer to remember the logon.
int RetrieveUrlForBuild(CBuildOwaMail& build, CHttpClient& http, quint32& status,
                        bool bSavingAllowed);
