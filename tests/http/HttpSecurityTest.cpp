// Certificates are always verified. One that fails is shown to the user with its host,
// problem and fingerprint; accepted, it is trusted for that host and that certificate only,
// for the process or, when remembered, in later runs too.
#include "HttpTestServer.h"
#include "TestCertificate.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "net/http/CertificateTrust.h"

namespace {

class HttpSecurityTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        CCertificateTrust::Instance().ForgetForTesting();
        ASSERT_TRUE(MakeSelfSignedCertificate(sandbox.Root(), "owa", certificate));
        server =
            std::make_unique<CTestHttpServer>(certificate.certificateFile, certificate.keyFile);
        server->server().Get("/owa/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("owa start page", "text/html");
        });
        server->Start();
    }
    void TearDown() override {
        server.reset();
        CCertificateTrust::Instance().ForgetForTesting();
        HttpClientTest::TearDown();
    }

    // GET /owa/ through a fresh client; the body, or empty when the send failed.
    QString Fetch(const QString& url, QString* error = nullptr) {
        CHttpClient client;
        EXPECT_TRUE(client.InitializeInternetSession());
        EXPECT_TRUE(client.SetURL(url));
        EXPECT_TRUE(client.InitHttpConnection({}, {}));
        Prepare(client, "GET", url);
        const bool sent = client.SendRequestHead();
        if (error) *error = client.lastErrorText();
        quint32 status = 0;
        QString headers, body;
        if (!sent || !client.GetResponse(status, headers, body, true)) return {};
        return body;
    }

    CTestCertificate certificate;
    std::unique_ptr<CTestHttpServer> server;
};

TEST_F(HttpSecurityTest, UnknownCertificateIsRefusedThenAcceptedForTheRun) {
    QString error;
    ui.QueueCertificateDecision(CertificateDecision::Refuse);
    EXPECT_EQ(Fetch(server->Url("/owa/"), &error), "");
    EXPECT_EQ(error,
              "Context: Error Sending Request\n\n"
              "System Text: The certificate authority is invalid or incorrect\n\n"
              "Error: 12045 (0x00002F0D)");
    auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].certificate.host, "127.0.0.1");
    EXPECT_EQ(questions[0].certificate.sha256Fingerprint, certificate.sha256Fingerprint);
    EXPECT_TRUE(
        questions[0].certificate.problem.startsWith("The certificate authority is invalid"));

    ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    EXPECT_EQ(Fetch(server->Url("/owa/")), "owa start page");
    // Trusted from now on in this process, for every client: no further question.
    EXPECT_EQ(Fetch(server->Url("/owa/")), "owa start page");
    EXPECT_EQ(ui.Questions().size(), 2u);
    // Nothing was written to the hive for a certificate accepted for this run only.
    EXPECT_FALSE(
        QFile::exists(sandbox.UserHivePath()) &&
        ReadFileForTest(sandbox.UserHivePath()).contains(certificate.sha256Fingerprint.toLatin1()));
}

TEST_F(HttpSecurityTest, AcceptanceIsForThatHostOnly) {
    ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    EXPECT_EQ(Fetch(server->Url("/owa/")), "owa start page");
    // The same certificate reached under another name is asked about again.
    ui.QueueCertificateDecision(CertificateDecision::Refuse);
    const QString other = QStringLiteral("https://localhost:%1/owa/").arg(server->port());
    EXPECT_EQ(Fetch(other), "");
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].certificate.host, "localhost");
}

TEST_F(HttpSecurityTest, RememberedCertificateIsTrustedInLaterRunsUntilItChanges) {
    ui.QueueCertificateDecision(CertificateDecision::AcceptAndRemember);
    EXPECT_EQ(Fetch(server->Url("/owa/")), "owa start page");
    CCertificateTrust::Instance().ForgetForTesting();  // a later run
    EXPECT_EQ(Fetch(server->Url("/owa/")), "owa start page");
    EXPECT_EQ(ui.Questions().size(), 1u);

    // The server presents another certificate: asked again.
    CTestCertificate replacement;
    ASSERT_TRUE(MakeSelfSignedCertificate(sandbox.Root(), "replacement", replacement));
    CTestHttpServer second(replacement.certificateFile, replacement.keyFile);
    second.server().Get("/owa/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("impostor", "text/html");
    });
    second.Start();
    ui.QueueCertificateDecision(CertificateDecision::Refuse);
    EXPECT_EQ(Fetch(second.Url("/owa/")), "");
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].certificate.sha256Fingerprint, replacement.sha256Fingerprint);
}

TEST_F(HttpSecurityTest, HttpsRequestsLogTheSecureFlags) {
    QString folder;
    ASSERT_TRUE(GetUserDataFolder(folder));
    ASSERT_TRUE(OpenLog(folder));
    ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    CHttpClient client;
    Connect(client, server->Url("/owa/"));
    Prepare(client, "GET", server->Url("/owa/"));
    client.setNoAutoRedirect(true);
    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();
    const QString log = ReadLogText(folder);
    CLogs::Instance().ResetForTesting();
    EXPECT_TRUE(log.contains("[OpenRequest] verb=GET relurl=/owa/ ver=HTTP/1.1 flg=24E00000"))
        << log.toStdString();
}

}  // namespace
