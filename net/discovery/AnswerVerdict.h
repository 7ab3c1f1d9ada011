#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "net/discovery/DiscoveryCodes.h"
#include "net/signin/Office365Parsers.h"

// What an answer of discovery or of a sign-in post means for the step that read it.
// The step writes the log lines under its own context, puts the error text in place
// and then finishes, signs in, or shows the credentials prompt again.
enum class AnswerAction {
    Finish,       // return nCode
    SignIn,       // the answer is a sign-in form: run the sign-in for nSignInKind
    NextAttempt,  // the form (or an unknown page) came back: ask for other credentials
};

struct CAnswerVerdict {
    AnswerAction action = AnswerAction::Finish;
    int nCode = DiscoveryCode::Failed;
    OwaPageKind nSignInKind = OwaPageNone;
    QByteArray sIsaValue;    // ISA 2004 destination or ISA 2006 curl
    QByteArray sIsaFormdir;  // ISA 2006
    Office365LoginPageParser office365;
    std::optional<QString> sErrorText;  // the text the step leaves for the user, when it sets one
    QStringList logLines;
};
