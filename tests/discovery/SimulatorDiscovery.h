#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "OwaSimProcess.h"
#include "common/ui/ScriptedUserInterface.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/discovery/OwaServerKind.h"
#include "net/http/HttpClient.h"
#include "support/XdgSandbox.h"

// The account every simulator of these tests serves; the password needs form encoding.
inline const QString kSimUser = QStringLiteral("alice");
inline const QString kSimPassword = QStringLiteral("s3cret pass+word&more");

// One discovery run against tools/owasim on a free loopback port, as the mail build makes
// it: a session with the credentials held, then RetrieveUrl on the configured address.
// Settings, hives and the log live in a private XDG sandbox; the person at the keyboard
// is a scripted user-interface port.
class SimulatorDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts owasim with `arguments` and the account, with an empty cookie jar; the
    // configured address becomes its mailbox address.
    ::testing::AssertionResult StartSimulator(const QStringList& arguments);
    // Runs discovery once; the outputs land in the members below.
    int Discover();

    // The simulator's request log, and the entries whose step is `step`.
    QJsonArray Requests() const;
    std::vector<QJsonObject> RequestsOfStep(const QString& step) const;
    // Requests the simulator refused, but for the refusals `expected` names.
    std::vector<QString> Rejections(const QStringList& expected = {}) const;
    // The diagnostic log written so far.
    QString LogText() const;
    // The kinds of the questions the scripted port was asked, in order.
    std::vector<CScriptedUserInterface::Kind> QuestionKinds() const;

    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
    std::vector<QString> unexpected;
    std::unique_ptr<kptest::OwaSimProcess> sim;

    // The state the mail build lends to discovery.
    CHttpClient http;
    COwaServerKind kind;
    QString userName = kSimUser;
    QString password = kSimPassword;
    QString errorText;
    int resultCode = DiscoveryCode::Failed;
    // Progress steps reported; `keepGoing` answers each (false cancels).
    std::vector<int> progress;
    std::function<bool(int code)> keepGoing = [](int) { return true; };

    unsigned lastStatus = 0;
    bool rememberRequested = false;
};
