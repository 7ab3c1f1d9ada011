/*
 * Drives one OWA discovery against a local simulator process and exposes what the run left behind.
 * SetUp points the user-interface port at the scripted ui, opens the log in the user data folder
 * and resets certificate trust. TearDown undoes the port and log, then fails the test on any
 * unexpected question or unused answer. StartSimulator must run before Discover, because it
 * supplies the mailbox address the HTTP session is created for. The query helpers read the
 * simulator's request log, the log file and the recorded questions after the run.
 */
#include "SimulatorDiscovery.h"

#include <QFile>

#include "common/Log.h"
#include "net/discovery/OwaDiscovery.h"
#include "net/http/CertificateTrust.h"
#include "support/CookieJarReset.h"

void SimulatorDiscoveryTest::SetUp() {
    InstallComposerStrings();
    // Questions the scripted port cannot answer are collected rather than failing at once, so
    // TearDown can report the first one.
    ui.SetFailureHandler([this](const QString& what) { unexpected.push_back(what); });
    SetUserInterface(&ui);
    QString folder;
    ASSERT_TRUE(GetUserDataFolder(folder));
    ASSERT_TRUE(OpenLog(folder));
    // The trust singleton lives for the whole process, so certificate decisions made in an earlier
    // test are dropped here.
    CCertificateTrust::Instance().ForgetForTesting();
}

void SimulatorDiscoveryTest::TearDown() {
    SetUserInterface(nullptr);
    CLogs::Instance().ResetForTesting();
    // The text after << is built only when the check fails, so front() is reached only when there
    // is at least one entry.
    EXPECT_TRUE(unexpected.empty()) << "unexpected question: " << unexpected.front().toStdString();
    EXPECT_EQ(ui.PendingAnswers(), 0u) << "a queued answer was never asked for";
}

::testing::AssertionResult SimulatorDiscoveryTest::StartSimulator(const QStringList& arguments) {
    // The jar is emptied before the process starts, so no cookie from an earlier test reaches the
    // new simulator.
    ForgetAllCookies();
    sim = std::make_unique<kptest::OwaSimProcess>(
        arguments + QStringList{"--user", kSimUser, "--password", kSimPassword});
    QString error;
    // The failure carries the simulator's error text, so ASSERT_TRUE on this call reports why the
    // start failed.
    if (!sim->start(&error)) return ::testing::AssertionFailure() << error.toStdString();
    kind.sMailboxUrl = sim->mailboxUrl();
    return ::testing::AssertionSuccess();
}

int SimulatorDiscoveryTest::Discover() {
    COwaDiscoveryContext context{http, kind, userName, password, errorText, resultCode};
    // Every progress code is recorded before keepGoing decides; a false answer cancels the run.
    context.reportProgress = [this](int code) {
        progress.push_back(code);
        return keepGoing(code);
    };
    // If no session can be made, discovery never runs, and lastStatus and rememberRequested keep
    // their previous values.
    if (!CreateOwaHttpSession(http, kind.sMailboxUrl, userName, password, true))
        return DiscoveryCode::Failed;
    COwaDiscovery discovery(context);
    const int code = discovery.RetrieveUrl(lastStatus);
    // Read after RetrieveUrl returns, while the discovery object is still alive.
    rememberRequested = discovery.RememberRequested();
    return code;
}

QJsonArray SimulatorDiscoveryTest::Requests() const {
    // Empty when no simulator was started.
    return sim ? sim->state()["requests"].toArray() : QJsonArray();
}

std::vector<QJsonObject> SimulatorDiscoveryTest::RequestsOfStep(const QString& step) const {
    std::vector<QJsonObject> out;
    for (const QJsonValue& entry : Requests())
        if (entry.toObject()["step"].toString() == step) out.push_back(entry.toObject());
    return out;
}

std::vector<QString> SimulatorDiscoveryTest::Rejections(const QStringList& expected) const {
    std::vector<QString> out;
    for (const QJsonValue& entry : Requests()) {
        const QString rejection = entry.toObject()["rejection"].toString();
        // An entry counts only when its rejection is non-empty and not listed in `expected`; each
        // one is reported as "target: rejection".
        if (!rejection.isEmpty() && !expected.contains(rejection))
            out.push_back(entry.toObject()["target"].toString() + ": " + rejection);
    }
    return out;
}

QString SimulatorDiscoveryTest::LogText() const {
    QFile file(CLogs::Instance().LogFilePath());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // The log is read as UTF-16 in host byte order, and halving the byte count drops an odd last
    // byte.
    const QByteArray bytes = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                              bytes.size() / 2);
}

std::vector<CScriptedUserInterface::Kind> SimulatorDiscoveryTest::QuestionKinds() const {
    std::vector<CScriptedUserInterface::Kind> kinds;
    for (const auto& question : ui.Questions()) kinds.push_back(question.kind);
    return kinds;
}
