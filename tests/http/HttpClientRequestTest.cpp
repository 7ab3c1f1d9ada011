// Requests and answers: how requests are opened and logged, URLs, redirects, reading the
// answer back, failures with their WinINet numbers, bounds and the password prompt.
#include <QElapsedTimer>

#include "HttpTestServer.h"
#include "common/Log.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpUrl.h"

namespace {

// Each test gets a log opened in the user data folder, and that log is reset on teardown so the
// next test starts without it.
class HttpClientRequestTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        QString folder;
        ASSERT_TRUE(GetUserDataFolder(folder));
        ASSERT_TRUE(OpenLog(folder));
        logFolder = folder;
    }
    void TearDown() override {
        CLogs::Instance().ResetForTesting();
        HttpClientTest::TearDown();
    }
    // Rereads the whole log file on every call, so each call also sees lines written since the
    // previous one.
    QString Log() const { return ReadLogText(logFolder); }

    QString logFolder;
};

TEST_F(HttpClientRequestTest, OpenRequestLogsTheWinInetFlags) {
    CTestHttpServer server;
    std::string hostHeader;
    server.server().Get("/owa/", [&](const httplib::Request& request, httplib::Response& response) {
        hostHeader = request.get_header_value("Host");
        response.set_content("page", "text/html");
    });
    server.Start();

    struct Case {
        bool head;
        bool noAutoRedirect;
        const char* flags;
    };
    for (const Case& c : {Case{true, false, "flg=24400000"}, Case{false, false, "flg=24400000"},
                          Case{false, true, "flg=24600000"}, Case{true, true, "flg=24400000"}}) {
        // The log is closed and its file deleted before each case, so the checks below only see
        // that case's lines.
        CLogs::Instance().ResetForTesting();
        QFile::remove(logFolder + "MCLog.tmp");
        ASSERT_TRUE(OpenLog(logFolder));
        CHttpClient client;
        Connect(client, server.Url("/owa/"));
        Prepare(client, "GET", server.Url("/owa/"));
        client.setNoAutoRedirect(c.noAutoRedirect);
        if (c.head)
            ASSERT_TRUE(client.SendRequestHead());
        else
            ASSERT_EQ(client.SendRequest(), kSendOk);
        // Only a full send with redirects turned off logs different flags; a head-only send logs
        // the default flags even when noAutoRedirect is set.
        EXPECT_TRUE(Log().contains(
            QStringLiteral("[OpenRequest] verb=GET relurl=/owa/ ver=HTTP/1.1 ") + c.flags))
            << c.flags << "\n"
            << Log().toStdString();
        // The header lines go onto the request before its body length is announced.
        const QString log = Log();
        // The Host line must be logged once per request, and for full sends it must come before
        // the "Post Data Size" line.
        const qsizetype hostLine = log.indexOf("[AddRequestHeaders] Add headers hdr=Host: ");
        EXPECT_GE(hostLine, 0);
        EXPECT_EQ(log.count("[AddRequestHeaders]"), 1);
        if (!c.head) {
            EXPECT_LT(hostLine, log.indexOf("Post Data Size")) << log.toStdString();
        }
    }
    // A server on a port other than the scheme's own sees that port in the host.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // Runs against the last case's log; the test server is not on port 80, so the port stays in
    // the Host value.
    EXPECT_TRUE(Log().contains("[AddRequestHeaders] Add headers hdr=Host: " + host + "\r\n"));
    EXPECT_EQ(hostHeader, host.toStdString());
}

TEST_F(HttpClientRequestTest, SetUrlRefusesOtherSchemesAndUnparsableText) {
    CHttpClient client;
    // Non-HTTP schemes and text without a scheme both fail with their own error text. The accepted
    // URL has its host lowercased, its port taken from the scheme, and its query kept in the
    // object path.
    EXPECT_FALSE(client.SetURL("ftp://mail.example.com/owa/"));
    EXPECT_EQ(client.lastErrorText(),
              "Only HTTP and HTTPS sessions are supported, type 0x00000001");
    EXPECT_FALSE(client.SetURL("mail.example.com/owa/"));
    EXPECT_EQ(client.lastErrorText(), "Cannot parse URL 'mail.example.com/owa/'");
    EXPECT_TRUE(client.SetURL("https://Mail.Example.com/owa/?ae=Item"));
    EXPECT_EQ(client.serverName(), "mail.example.com");
    EXPECT_EQ(client.port(), 443);
    EXPECT_EQ(client.objectPath(), "/owa/?ae=Item");
    EXPECT_EQ(client.serviceType(), 0x100Bu);
}

TEST_F(HttpClientRequestTest, RequestUrlLeavesOutTheDefaultPortOnly) {
    // Discovery compares the answered URL with the configured address and keeps it as the
    // mailbox URL, so ":443" on an https URL would read as a move to another server.
    struct Case {
        const char* effective;
        const char* reported;
    };
    // Only the scheme's own port is dropped, and the scheme is compared without regard to case
    // (HTTPS with :443). A mismatched port such as https with :80 is kept, and ":80" inside the
    // path is left alone.
    for (const Case& c : {
             Case{"https://mail.example.com:443/owa/", "https://mail.example.com/owa/"},
             Case{"http://mail.example.com:80/exchange/?a=b",
                  "http://mail.example.com/exchange/?a=b"},
             Case{"HTTPS://[::1]:443", "HTTPS://[::1]"},
             Case{"https://mail.example.com:80/owa/", "https://mail.example.com:80/owa/"},
             Case{"http://mail.example.com:443/", "http://mail.example.com:443/"},
             Case{"http://mail.example.com:8080/owa/:80", "http://mail.example.com:8080/owa/:80"},
             Case{"https://mail.example.com/owa/", "https://mail.example.com/owa/"},
         }) {
        EXPECT_EQ(WithoutDefaultPort(c.effective), c.reported) << c.effective;
    }
}

TEST_F(HttpClientRequestTest, RedirectsAreFollowedUnlessTheClientSaysNo) {
    CTestHttpServer server;
    std::vector<std::string> methods;
    server.server().Post("/owa/auth.owa", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/owa/start.aspx", 302);
    });
    server.server().Get("/owa/start.aspx",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            methods.push_back(request.method);
                            response.set_content("start page", "text/html");
                        });
    server.Start();

    CHttpClient client;
    Connect(client, server.Url("/owa/"));
    Prepare(client, "POST", server.Url("/owa/auth.owa"));
    client.addSegment(QByteArray("a=b"));
    // The 302 is followed automatically: the POST continues as a GET, and GetRequestURL reports
    // the final URL rather than the one prepared.
    ASSERT_EQ(client.SendRequest(), kSendOk);
    quint32 status = 0;
    QString headers, body, url;
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "start page");
    ASSERT_TRUE(client.GetRequestURL(url));
    EXPECT_EQ(url, server.Url("/owa/start.aspx"));
    EXPECT_EQ(methods, std::vector<std::string>{"GET"});  // a POST answered 302 goes on as GET

    Prepare(client, "POST", server.Url("/owa/auth.owa"));
    client.setNoAutoRedirect(true);
    ASSERT_EQ(client.SendRequest(), kSendOk);
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 302u);
    QString location;
    ASSERT_TRUE(GetHeaderValue(headers, "Location", location));
    // GetHeaderValue returns the raw text after the name, including the leading blank and the
    // trailing CR.
    EXPECT_EQ(location, " /owa/start.aspx\r");
    EXPECT_EQ(methods.size(), 1u);
}

// The request goes to the server chosen at Connect, while the request line and Host header come
// from the URL given to Prepare.
TEST_F(HttpClientRequestTest, RequestsGoToTheConnectionsServerWithTheNewHostLine) {
    CWireRequest seen;
    CRawServer server([&seen](int socket) {
        if (CRawServer::ReadRequest(socket, seen))
            CRawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    CHttpClient client;
    Connect(client, server.Url("/owa/"));
    Prepare(client, "GET", "https://login.example.com/common/login?x=1");
    client.addHeader("Depth: 0");
    client.addHeader("Depth: 1\r\n");  // the later line replaces the earlier
    client.addHeader("X-Empty:");
    client.addHeader("X-Split: a\r\nX-Injected: b");  // refused: would add a second line
    // The refused header line only records an error text; the send itself still succeeds without
    // that line.
    ASSERT_TRUE(client.SendRequestHead());
    EXPECT_TRUE(seen.head.startsWith("GET /common/login?x=1 HTTP/1.1\r\n"));
    EXPECT_EQ(seen.Header("Host"), "login.example.com");
    EXPECT_EQ(seen.head.count("Depth:"), 1);
    EXPECT_EQ(seen.Header("Depth"), "1");
    EXPECT_TRUE(seen.head.contains("\r\nX-Empty:\r\n"));
    EXPECT_FALSE(seen.head.contains("X-Injected"));
    EXPECT_TRUE(client.lastErrorText().startsWith("Context: HTTP Add headers error"));
}

// The body is read in 4096-byte pieces, and each piece is cut at its first NUL. The exact
// 4096-byte body comes back whole.
TEST_F(HttpClientRequestTest, BodyIsReadBackInPiecesCutAtNulBytes) {
    const QByteArray exact(4096, 'x');
    QByteArray withNul = QByteArray(10, 'a') + '\0' + QByteArray(5000, 'b') + QByteArray(100, 'c');
    withNul[4096 + 50] = '\0';  // the second piece keeps its 50 bytes before this NUL
    QByteArray answer;
    CRawServer server([&answer](int socket) {
        CWireRequest request;
        if (CRawServer::ReadRequest(socket, request))
            CRawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                         QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
    });
    CHttpClient client;
    Connect(client, server.Url("/"));
    quint32 status = 0;
    QString headers, body;

    answer = exact;
    Prepare(client, "GET", server.Url("/exact"));
    ASSERT_TRUE(client.SendRequestHead());
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(body.size(), 4096);

    answer = withNul;
    Prepare(client, "GET", server.Url("/nul"));
    ASSERT_TRUE(client.SendRequestHead());
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    // Piece one (bytes 0 to 4095) is cut at its NUL at index 10, which keeps ten 'a's. Piece two
    // starts at 4096 and has its NUL at 4146, which keeps 50 'b's. The 5111-byte answer has no
    // third piece.
    EXPECT_EQ(body, QString(10, 'a') + QString(50, 'b'));

    // A character whose bytes straddle two pieces is decoded whole.
    answer = QByteArray(4095, 'x') + "\xC3\xA9" + "end";
    Prepare(client, "GET", server.Url("/utf8"));
    ASSERT_TRUE(client.SendRequestHead());
    ASSERT_TRUE(client.GetResponseUtf8(status, headers, body, true));
    EXPECT_EQ(body, QString(4095, 'x') + QChar(0xE9) + "end");
}

TEST_F(HttpClientRequestTest, RefusedConnectionReadsAsWinInet12029) {
    const QString url = QStringLiteral("http://127.0.0.1:%1/owa/").arg(UnusedPort());
    CHttpClient client;
    Connect(client, url);
    Prepare(client, "GET", url);
    // A refused connection is reported with WinINet error 12029. A GetResponse call afterwards
    // fails, sets status to 0 (it was 7) and reports a failed header query.
    EXPECT_EQ(client.SendRequest(), kSendRequestFailed);
    EXPECT_EQ(client.lastErrorText(),
              "Context: Error Sending Request\n\n"
              "System Text: A connection with the server could not be established\n\n"
              "Error: 12029 (0x00002EFD)");
    quint32 status = 7;
    QString headers, body;
    EXPECT_FALSE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(client.lastErrorText().startsWith("Context: QueryInfo for Headers Failed"));
}

TEST_F(HttpClientRequestTest, StalledServerEndsWithinTheConnectTimeout) {
    CRawServer server([](int socket) {
        CWireRequest request;
        CRawServer::ReadRequest(socket, request);
        CRawServer::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf");
        CRawServer::ReadAll(socket);  // until the client gives up and closes
    });
    CHttpClient client;
    // The 1000 ms timeout also limits a read that stalls after headers: the server promises 100
    // bytes but sends 4 and then waits. The send must fail with 12002 well within 3500 ms.
    client.setConnectTimeout(1000);
    Connect(client, server.Url("/"));
    Prepare(client, "GET", server.Url("/slow"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.SendRequest(), kSendRequestFailed);
    EXPECT_LT(timer.elapsed(), 3500) << client.lastErrorText().toStdString();
    EXPECT_TRUE(client.lastErrorText().endsWith("Error: 12002 (0x00002EE2)"))
        << client.lastErrorText().toStdString();
}

TEST_F(HttpClientRequestTest, OversizedAnswersFailTheRead) {
    struct Case {
        QByteArray answer;
        bool readBody;
        const char* context;
    };
    const QByteArray filler = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    // The first case announces one byte more than kMaxResponseBody and fails the body read. The
    // second sends about 1.1 MB of header lines and fails the header query before any body is
    // read.
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kMaxResponseBody + 1) +
             "\r\n\r\n",
         true, "Context: HTTP read data error"},
        {"HTTP/1.1 200 OK\r\n" + filler.repeated(1100) + "Content-Length: 0\r\n\r\n", false,
         "Context: QueryInfo for Headers Failed"},
    };
    for (const Case& c : cases) {
        CRawServer server([&c](int socket) {
            CWireRequest request;
            if (!CRawServer::ReadRequest(socket, request)) return;
            CRawServer::Send(socket, c.answer);
            const QByteArray chunk(1 << 20, 'z');
            // The body is streamed in 1 MiB chunks until the limit is passed, but only in the case
            // that reads the body.
            for (qint64 sent = 0; sent <= kMaxResponseBody && c.readBody; sent += chunk.size())
                CRawServer::Send(socket, chunk);
        });
        CHttpClient client;
        Connect(client, server.Url("/"));
        Prepare(client, "GET", server.Url("/big"));
        // The size limits apply when the answer is read, so the send itself still reports kSendOk.
        ASSERT_EQ(client.SendRequest(), kSendOk)
            << client.lastErrorText().toStdString() << c.context;
        quint32 status = 0;
        QString headers, body;
        EXPECT_FALSE(client.GetResponse(status, headers, body, c.readBody));
        EXPECT_TRUE(client.lastErrorText().startsWith(c.context))
            << client.lastErrorText().toStdString();
        EXPECT_TRUE(body.isEmpty());
    }
}

TEST_F(HttpClientRequestTest, ServerPasswordPromptThenSuccess) {
    CTestHttpServer server;
    int requests = 0;
    server.server().Get(
        "/exchange/", [&](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            // Only one fixed Authorization value is accepted; every other request is answered with
            // a Basic challenge.
            if (request.get_header_value("Authorization") != "Basic anVsaWE6czNjcjN0") {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"mail\"");
                return;
            }
            response.set_content("<html>inbox</html>", "text/html");
        });
    server.Start();

    CHttpClient client;
    Connect(client, server.Url("/exchange/"));  // no stored logon yet
    Prepare(client, "GET", server.Url("/exchange/"));
    ASSERT_TRUE(client.SendRequestHead());
    quint32 status = 0;
    QString headers, body;
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    ASSERT_EQ(status, 401u);

    // When the prompt is declined, IncorrectPassword returns 1223. When credentials are supplied,
    // it returns 12032 and the caller must prepare and send the request again.
    ui.QueueHttpCredentials(false);
    EXPECT_EQ(client.IncorrectPassword(), 1223u);
    ui.QueueHttpCredentials(true, "julia", "s3cr3t");
    EXPECT_EQ(client.IncorrectPassword(), 12032u);
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    // The question names the host together with its port, the realm from the challenge, and shows
    // that the challenge did not come from a proxy.
    EXPECT_EQ(questions[1].http.host, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    EXPECT_EQ(questions[1].http.realm, "mail");
    EXPECT_FALSE(questions[1].http.proxy);

    // The caller builds and sends the same request again.
    Prepare(client, "GET", server.Url("/exchange/"));
    ASSERT_TRUE(client.SendRequestHead());
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "<html>inbox</html>");
    const QString log = Log();
    EXPECT_TRUE(log.contains("[IncorrectPassword] Show browser password prompt"));
    // The prompt is logged, but neither the typed password nor the encoded Authorization value
    // appears in the log.
    EXPECT_FALSE(log.contains("s3cr3t"));
    EXPECT_FALSE(log.contains("anVsaWE6czNjcjN0"));

    // A later session to the same server, opened without credentials, sends what was
    // typed instead of asking again.
    CHttpClient later;
    Connect(later, server.Url("/exchange/"));
    Prepare(later, "GET", server.Url("/exchange/"));
    ASSERT_TRUE(later.SendRequestHead());
    ASSERT_TRUE(later.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    // The later client is answered without a third question, because the credentials typed for
    // this host are reused.
    EXPECT_EQ(ui.Questions().size(), 2u);
    // Its challenge was answered inside the bodiless send, which has no resend log lines.
    EXPECT_FALSE(Log().contains("[SendRequest]")) << Log().toStdString();
}

TEST_F(HttpClientRequestTest, ProxyChallengeAsksForTheProxysPassword) {
    CRawServer server([](int socket) {
        CWireRequest request;
        if (CRawServer::ReadRequest(socket, request))
            CRawServer::Send(socket,
                             "HTTP/1.1 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Basic realm=\"gateway\"\r\n"
                             "Content-Length: 0\r\n\r\n");
    });
    CHttpClient client;
    Connect(client, server.Url("/owa/"));
    Prepare(client, "GET", server.Url("/owa/"));
    ASSERT_TRUE(client.SendRequestHead());
    ui.QueueHttpCredentials(true, "proxyuser", "proxypass");
    EXPECT_EQ(client.IncorrectPassword(), 12032u);
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    // A 407 with Proxy-Authenticate is asked about as a proxy question, with the realm taken from
    // that header.
    EXPECT_TRUE(questions[0].http.proxy);
    EXPECT_EQ(questions[0].http.realm, "gateway");
    // The resend question leaves no open request behind.
    QString url;
    // After the question, no request stays open, so GetRequestURL fails, and the proxy password is
    // not logged.
    EXPECT_FALSE(client.GetRequestURL(url));
    EXPECT_FALSE(Log().contains("proxypass"));
}

}  // namespace
