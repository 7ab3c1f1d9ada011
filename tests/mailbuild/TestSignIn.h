#pragma once

#include <QtGlobal>

class CBuildOwaMail;
class CHttpClient;

// A small stand-in for discovery and forms sign-in, good for the simulator's front ends
// (OWA 2003 Basic and forms, OWA 2007/2010 forms, ISA 2004/2006 in front of them): asks
// the mailbox address, posts the sign-in form it finds with the build's user name and
// password, and settles the server kind from the start page. It lets the build's own
// steps be tested on their own.
int TestSignIn(CBuildOwaMail& build, CHttpClient& http, quint32& status);
