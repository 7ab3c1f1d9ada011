// HTTP framing, HTTPS certificates, the authenticating proxy and the process lifecycle.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "Flows.h"

namespace kptest {
namespace {

// Raw-socket tests against the owa2010 front end. Unlike the target-filtered helper, lastRejection
// here reads the newest log entry whatever its target.
class Framing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    QString lastRejection() {
        const QJsonArray log = sim.state()["requests"].toArray();
        return log.isEmpty() ? QString() : log.last().toObject()["rejection"].toString();
    }
    OwaSimProcess sim{QStringList{"--frontend", "owa2010"} + account()};
};

TEST_F(Framing, bodyShorterThanItsContentLengthIsRefused) {
    // Announces 100 bytes but sends only the 13 of "destination=x", then shuts the sending side.
    // The server therefore meets end of stream early, and its reason must report both counts.
    const QByteArray answer =
        rawExchange(sim.port(),
                    "POST /owa/auth/owaauth.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\ndestination=x",
                    true);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 ")) << answer.toStdString();
    EXPECT_EQ(lastRejection(), "body shorter than its Content-Length (got 13 of 100 bytes)");
}

TEST_F(Framing, bytesBeyondTheContentLengthAreRefused) {
    // Content-Length 5 covers only "flags"; the bytes after it must lead to a 400 somewhere in the
    // answer and a reason naming the announced length.
    const QByteArray answer =
        rawExchange(sim.port(),
                    "POST /owa/auth/owaauth.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: "
                    "5\r\n\r\nflags=4&username=alice\r\n\r\n",
                    true);
    EXPECT_TRUE(answer.contains("HTTP/1.1 400 ")) << answer.toStdString();
    EXPECT_TRUE(lastRejection().contains("announced Content-Length"))
        << lastRejection().toStdString();
}

TEST_F(Framing, chunkedOrUnannouncedBodiesAndForeignHostsAreRefused) {
    const struct {
        // Chunked and unannounced POST bodies get 411. A foreign Host, a missing Host, bare LF
        // line ends and an absolute URI for another server each get 400.
        QByteArray request, status, reason;
    } rows[] = {
        {"POST /owa/ev.owa HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n",
         "411", "length must be announced"},
        {"POST /owa/ev.owa HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "411", "without Content-Length"},
        {"GET /owa/ HTTP/1.1\r\nHost: mail.example.com\r\n\r\n", "400", "Invalid Hostname"},
        {"GET /owa/ HTTP/1.1\r\n\r\n", "400", "without Host"},
        {"GET /owa/ HTTP/1.1\nHost: 127.0.0.1\n\n", "400", "CRLF"},
        {"GET http://mail.example.com/owa/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "400",
         "another server"},
    };
    for (const auto& row : rows) {
        const QByteArray answer = rawExchange(sim.port(), row.request, true);
        // Only the first 40 bytes of a wrong answer are printed, enough to show its status line.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + row.status)) << answer.left(40).toStdString();
        EXPECT_TRUE(lastRejection().contains(QString::fromUtf8(row.reason)))
            << lastRejection().toStdString();
    }
}

TEST_F(Framing, expectContinueIsAnsweredBeforeTheBodyIsRead) {
    const QByteArray body = "destination=x";
    // The body is sent together with the headers. The 100 Continue must still precede the final
    // answer, and the 400 for the missing flags field shows the body was parsed after it.
    const QByteArray answer = rawExchange(
        sim.port(),
        "POST /owa/auth/owaauth.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 13\r\n\r\n" +
            body,
        true);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 400 "))
        << answer.toStdString();
    EXPECT_EQ(lastRejection(), "missing form field 'flags'");
}

TEST(Https, certificateIsTrustedOnlyWhenGivenAndNamesTheLoopbackHost) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--https"} + account());
    ASSERT_TRUE(sim.start());
    EXPECT_TRUE(sim.mailboxUrl().startsWith("https://127.0.0.1:"));

    // A CA file that does not exist makes the TLS handshake fail, so result is a libcurl error
    // rather than an HTTP status.
    TestBrowser untrusting;
    untrusting.setCaFile("/nonexistent/ca.pem");
    EXPECT_NE(untrusting.get(sim.mailboxUrl()).result, CURLE_OK);

    TestBrowser trusting;
    trusting.setCaFile(sim.certFile());
    const Answer page = signInOwa(trusting, sim);
    EXPECT_EQ(page.result, CURLE_OK);
    EXPECT_TRUE(page.body.contains("ASP.forms_premium_startpage_aspx"));
    // The same certificate must also pass the name check for localhost, not only for 127.0.0.1.
    EXPECT_TRUE(trusting.get(QString("https://localhost:%1/owa/").arg(sim.port())).result ==
                CURLE_OK);
}

TEST(Https, plainHttpPortRedirectsToTheHttpsScheme) {
    // Passing 0 leaves the redirect port to the simulator; the assertion checks that a real port
    // was reported.
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--https", "--http-redirect-port", "0"} +
                      account());
    ASSERT_TRUE(sim.start());
    ASSERT_GT(sim.httpRedirectPort(), 0);
    TestBrowser b;
    b.setCaFile(sim.certFile());
    const Answer moved =
        b.get(QString("http://127.0.0.1:%1/owa/?x=1").arg(sim.httpRedirectPort()), false);
    // The redirect keeps path and query and changes only the scheme and port.
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"),
              QString("https://127.0.0.1:%1/owa/?x=1").arg(sim.port()).toUtf8());
    // With redirects followed, the plain-HTTP start ends on the HTTPS sign-in page.
    const Answer followed = b.get(QString("http://127.0.0.1:%1/owa/").arg(sim.httpRedirectPort()));
    EXPECT_TRUE(followed.body.contains("<!-- OwaPage = ASP.auth_logon_aspx -->"));
}

TEST(Https, wrongHostCertificateFailsTheNameCheck) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--https", "--wrong-host-cert"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    b.setCaFile(sim.certFile());
    // The CA is trusted here, so the failure must be specifically the peer verification error
    // caused by the host name.
    EXPECT_EQ(b.get(sim.mailboxUrl()).result, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(Proxy, asksForCredentialsWith407AndForwardsOnlyToTheSimulator) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--proxy-port", "0"} + account());
    ASSERT_TRUE(sim.start());
    ASSERT_GT(sim.proxyPort(), 0);
    const QString proxy = QString("http://127.0.0.1:%1").arg(sim.proxyPort());

    // Requests with no proxy credentials and with a wrong password both get 407 with a Basic
    // challenge. Only correct credentials let sign-in through.
    TestBrowser anonymous;
    anonymous.setProxy(proxy, QByteArray());
    const Answer challenge = anonymous.get(sim.mailboxUrl(), false);
    EXPECT_EQ(challenge.status, 407);
    EXPECT_TRUE(challenge.header("Proxy-Authenticate").startsWith("Basic"));

    TestBrowser wrong;
    wrong.setProxy(proxy, kUser + ":nope");
    EXPECT_EQ(wrong.get(sim.mailboxUrl(), false).status, 407);

    TestBrowser right;
    right.setProxy(proxy, kUser + ":" + kPassword);
    const Answer page = signInOwa(right, sim);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("ASP.forms_premium_startpage_aspx"));
    // A target other than the simulator is refused by the proxy itself with 400.
    EXPECT_EQ(right.get("http://127.0.0.2:9/owa/", false).status, 400);
}

TEST(Proxy, tunnelsHttpsAfterAuthentication) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--https", "--proxy-port", "0"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    b.setCaFile(sim.certFile());
    b.setProxy(QString("http://127.0.0.1:%1").arg(sim.proxyPort()), kUser + ":" + kPassword);
    EXPECT_EQ(signInOwa(b, sim).status, 200);
    // The tunnel is logged under its host:port target, and the first such entry must be the
    // CONNECT, showing the HTTPS traffic went through a tunnel.
    const auto connects = logEntries(sim.state(), QString("127.0.0.1:%1").arg(sim.port()));
    ASSERT_FALSE(connects.isEmpty());
    EXPECT_EQ(connects[0]["method"].toString(), "CONNECT");
}

TEST(Lifecycle, startsQuicklyAndStopsByItselfWhenIdle) {
    // No request is sent after start, so the idle timeout alone must end the process within the
    // 30000 ms wait.
    OwaSimProcess sim(QStringList{"--frontend", "owa2003", "--idle-timeout", "1"} + account());
    ASSERT_TRUE(sim.start());
    // The simulator must be gone once it has been idle; the dump is written on the way out.
    EXPECT_TRUE(sim.waitForExit(30000));
    EXPECT_TRUE(QFile::exists(sim.dumpFile()));
    // Once the process is gone, nothing listens on the port and the connect fails.
    EXPECT_EQ(TestBrowser().get(sim.mailboxUrl()).result, CURLE_COULDNT_CONNECT);
}

TEST(Lifecycle, refusesToStartWithoutAnAccountOrOnAForeignAddress) {
    // Both refusals must exit with code 2, one for a start without an account and one for a bind
    // to 0.0.0.0. The QProcess is reused only after the first run has finished.
    QProcess p;
    p.start(OwaSimProcess::binaryPath(), {"--frontend", "owa2010"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    p.start(OwaSimProcess::binaryPath(), QStringList{"--bind", "0.0.0.0"} + account());
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
}

}  // namespace
}  // namespace kptest
