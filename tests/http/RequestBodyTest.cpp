// Request bodies on the wire: form posts, multipart uploads streamed from files, their
// announced length, the progress they post and how cancel and read errors end them.
#include <fcntl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <future>

#include "HttpTestServer.h"
#include "common/Log.h"

namespace {

using Post = CProgressRecorder::Post;

// Its Content-Length of 2 matches the two body bytes, so the client can read the complete body
// "ok".
const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
// Each header line ends in CRLF; the blank line closing the part header is added by the request
// body, as the expected strings below show.
const char kFilePartHeader[] =
    "Content-Disposition: form-data; name=\"attach\"; filename=\"report.bin\"\r\n"
    "Content-Type: application/octet-stream\r\n";

// The header lookup ignores case, so this spelling matches any casing. Everything after
// "boundary=" (9 characters) to the end of the value is taken, so the boundary must come last and
// unquoted; without one the result is empty.
QByteArray BoundaryOf(const CWireRequest& request) {
    const QByteArray contentType = request.Header("Content-type");
    const qsizetype at = contentType.indexOf("boundary=");
    return at < 0 ? QByteArray() : contentType.mid(at + 9);
}

class RequestBodyTest : public HttpClientTest {
protected:
    // A server that records one request and answers 200.
    std::unique_ptr<CRawServer> RecordingServer(CWireRequest& seen) {
        // seen is captured by reference; a test declares the returned server after seen, so the
        // server's destructor joins its thread before seen goes away.
        return std::make_unique<CRawServer>([&seen](int socket) {
            if (CRawServer::ReadRequest(socket, seen)) CRawServer::Send(socket, kOk);
        });
    }
};

// Checks the head and body of a plain form post, and that the answer is read back afterwards.
TEST_F(RequestBodyTest, FormPostSendsBytesAndClosingCrlfWithTheirLength) {
    CWireRequest seen;
    auto server = RecordingServer(seen);
    CHttpClient client;
    Connect(client, server->Url("/owa/"));
    Prepare(client, "POST", server->Url("/owa/auth/owaauth.dll"));
    client.AddContentTypeHeader("application/x-www-form-urlencoded");
    const QByteArray form = "destination=x&flags=0&username=u&password=secret12";
    ASSERT_EQ(form.size(), 50);
    // addSegment returns how many segments it added; 1 here, while the test further down shows 0
    // for a segment with nothing in it.
    ASSERT_EQ(client.addSegment(form.constData(), form.size(), nullptr), 1);

    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();

    EXPECT_TRUE(seen.head.startsWith("POST /owa/auth/owaauth.dll HTTP/1.1\r\n"))
        << seen.head.constData();
    // The 50 form bytes plus the CRLF the client appends give the announced 52.
    EXPECT_EQ(seen.Header("Content-Length"), "52");
    EXPECT_EQ(seen.body, form + "\r\n");
    EXPECT_EQ(seen.Header("Host"), "127.0.0.1:" + QByteArray::number(server->port()));
    EXPECT_EQ(seen.Header("Content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.Header("Accept"), "*/*");
    EXPECT_TRUE(seen.Header("User-Agent").startsWith("Mozilla/4.0 (compatible; MSIE "));
    // Without an Expect header the body follows the head at once; the raw server reads head then
    // body and never sends 100 Continue, so it needs exactly that.
    EXPECT_FALSE(seen.head.contains("Expect:"));
    // Exactly one Host line, so the client's own Host header and the one derived from the URL are
    // not both sent.
    EXPECT_EQ(seen.head.count("Host:"), 1);

    quint32 status = 0;
    QString headers, body;
    // The raw server has already written its answer, so GetResponse reads it from the same
    // connection.
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    EXPECT_TRUE(headers.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(body, "ok");
}

// A POST with no segments at all.
TEST_F(RequestBodyTest, EmptySegmentListSendsZeroLengthAndCompletes) {
    CWireRequest seen;
    auto server = RecordingServer(seen);
    CHttpClient client;
    Connect(client, server->Url("/"));
    Prepare(client, "POST", server->Url("/owa/ev.owa?oeh=1"));
    ASSERT_EQ(client.SendRequest(), kSendOk);
    EXPECT_EQ(seen.Header("Content-Length"), "0");
    EXPECT_TRUE(seen.body.isEmpty());
    // No default content type is invented for the empty body.
    EXPECT_FALSE(seen.head.toLower().contains("content-type"));
}

// 100000 bytes go out as 3 * 32768 + 1696, which gives the three 13 posts of 32768 and the one of
// 1696; 15 carries the total file size before any piece. A 12 is posted once per segment, as the
// two-segment test below also shows.
TEST_F(RequestBodyTest, MultipartUploadStreamsTheFileInPiecesWithProgress) {
    CWireRequest seen;
    auto server = RecordingServer(seen);
    CProgressRecorder recorder;
    CProgressHandle progress;
    progress.Attach(&recorder);
    const QByteArray file = PatternBytes(100000);

    CHttpClient client;
    client.setProgressWindow(&progress);
    Connect(client, server->Url("/owa/"));
    Prepare(client, "POST", server->Url("/owa/ev.owa?ns=Attachments"));
    client.addMimeBoundaryHeader("multipart/form-data");
    ASSERT_EQ(client.addSegment(OpenTempFileWith(sandbox.Root(), file), kFilePartHeader), 1);

    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();

    // The boundary must have the shape the regular expression allows: _KP, 8 digits, a dash, 9
    // digits, KP_, 24 characters in all.
    const QByteArray boundary = BoundaryOf(seen);
    EXPECT_TRUE(
        QRegularExpression("^_KP\\d{8}-\\d{9}KP_$").match(QString::fromLatin1(boundary)).hasMatch())
        << boundary.constData();
    const QByteArray header(kFilePartHeader);
    const QByteArray expected =
        "--" + boundary + "\r\n" + header + "\r\n" + file + "\r\n" + "--" + boundary + "--\r\n";
    EXPECT_EQ(seen.body, expected);
    // The final 6 counts the two dashes in front of the closing boundary plus "--\r\n" after it;
    // the other terms are the leading "--", the CRLF after the boundary, the header, the blank
    // line, the file and the CRLF ending the part.
    EXPECT_EQ(seen.Header("Content-Length").toLongLong(),
              2 + boundary.size() + 2 + header.size() + 2 + 100000 + 2 + boundary.size() + 6);
    EXPECT_EQ(
        recorder.posts(),
        (std::vector<Post>{
            {11, 0}, {12, 0}, {15, 100000}, {13, 32768}, {13, 32768}, {13, 32768}, {13, 1696}}));
}

TEST_F(RequestBodyTest, FieldPartsAndEmptyFileKeepTheirFraming) {
    CWireRequest seen;
    auto server = RecordingServer(seen);
    CProgressRecorder recorder;
    CProgressHandle progress;
    progress.Attach(&recorder);

    CHttpClient client;
    client.setProgressWindow(&progress);
    Connect(client, server->Url("/"));
    Prepare(client, "POST", server->Url("/upload"));
    client.addMimeBoundaryHeader("multipart/form-data");
    const char fieldHeader[] = "Content-Disposition: form-data; name=\"hidcanary\"\r\n";
    ASSERT_EQ(client.addSegment(QByteArray("abc"), fieldHeader), 1);
    ASSERT_EQ(client.addSegment(OpenTempFileWith(sandbox.Root(), {}), kFilePartHeader), 1);

    ASSERT_EQ(client.SendRequest(), kSendOk);
    const QByteArray b = BoundaryOf(seen);
    // The empty file keeps its header, the blank line and the CRLF ending its part, so two CRLFs
    // come just before the closing boundary.
    EXPECT_EQ(seen.body, "--" + b + "\r\n" + fieldHeader + "\r\nabc\r\n" + "--" + b + "\r\n" +
                             kFilePartHeader + "\r\n\r\n--" + b + "--\r\n");
    EXPECT_EQ(seen.Header("Content-Length").toLongLong(), seen.body.size());
    // One 12 for each of the two segments and 15 with size 0; no 13 follows because no piece is
    // read from an empty file.
    EXPECT_EQ(recorder.posts(), (std::vector<Post>{{11, 0}, {12, 0}, {12, 0}, {15, 0}}));
}

TEST_F(RequestBodyTest, CancelDuringSecondPieceStopsAtOnceWithoutClosingBoundary) {
    std::promise<QByteArray> receivedPromise;
    auto received = receivedPromise.get_future();
    CRawServer server(
        [&receivedPromise](int socket) { receivedPromise.set_value(CRawServer::ReadAll(socket)); });
    CProgressRecorder recorder;
    CProgressHandle progress;
    progress.Attach(&recorder);

    CHttpClient client;
    client.setProgressWindow(&progress);
    // The first piece is confirmed just before the second is read: the user cancels then.
    recorder.CancelOn(13, 1, [&client] { client.cancelEvent().Set(); });
    Connect(client, server.Url("/"));
    Prepare(client, "POST", server.Url("/upload"));
    client.addMimeBoundaryHeader("multipart/form-data");
    ASSERT_EQ(
        client.addSegment(OpenTempFileWith(sandbox.Root(), PatternBytes(100000)), kFilePartHeader),
        1);

    EXPECT_EQ(client.SendRequest(), kSendCancelled);
    // The posts stop at the first 13: no later piece is reported once the cancel is seen.
    EXPECT_EQ(recorder.posts(), (std::vector<Post>{{11, 0}, {12, 0}, {15, 100000}, {13, 32768}}));
    // The aborted transfer's connection is closed, which ends the server's read.
    ASSERT_EQ(received.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const QByteArray wire = received.get();
    // The pattern bytes are uppercase letters only, so "--\r\n" could come only from a closing
    // boundary.
    EXPECT_FALSE(wire.contains("--\r\n")) << "closing boundary written";
    // The bound admits at most two 32768-byte pieces plus 1024 bytes for the head, the boundary
    // line and the part header.
    EXPECT_LE(wire.size(), 2 * 32768 + 1024);

    // Once cancelled, a send made with a progress window never opens a request.
    Prepare(client, "POST", server.Url("/again"));
    EXPECT_EQ(client.SendRequest(), kSendCancelled);
    // Still four posts: the second send posted nothing at all.
    EXPECT_EQ(recorder.posts().size(), 4u);
}

TEST_F(RequestBodyTest, FileReadErrorFailsTheSendWithFileReadError) {
    // The server only drains the connection until the client closes it and never answers.
    CRawServer server([](int socket) { CRawServer::ReadAll(socket); });
    // A descriptor opened for writing only has a size but cannot be read.
    const QString path = sandbox.Root() + "write-only.bin";
    WriteFileForTest(path, PatternBytes(70000));
    const int writeOnly = ::open(path.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);

    CHttpClient client;
    Connect(client, server.Url("/"));
    Prepare(client, "POST", server.Url("/upload"));
    client.addMimeBoundaryHeader("multipart/form-data");
    // The field segment comes first, so part of the body is already sent when the file read fails.
    ASSERT_EQ(
        client.addSegment(QByteArray("field"), "Content-Disposition: form-data; name=\"a\"\r\n"),
        1);
    ASSERT_EQ(client.addSegment(writeOnly, kFilePartHeader), 1);

    EXPECT_EQ(client.SendRequest(), kSendRequestFailed);
    // The error text starts with the context and is followed by the system's own message.
    EXPECT_TRUE(client.lastErrorText().startsWith("Context: File read error\n\nSystem Text: "))
        << client.lastErrorText().toStdString();
}

// Without a boundary, a segment with neither a descriptor nor a header, and a null buffer of
// length 0, add nothing. Once a boundary is set, the same empty segment adds one whose header is
// just the boundary line.
TEST_F(RequestBodyTest, AddSegmentWithoutDataOrBoundaryAppendsNothing) {
    CRequestBody body;
    EXPECT_EQ(body.addSegment(kInvalidFileHandle, "X: y\r\n"), 0);
    EXPECT_EQ(body.addSegment(nullptr, 0, nullptr), 0);
    EXPECT_EQ(body.Length(), 0);

    body.addMimeBoundaryHeader("multipart/form-data");
    const qsizetype b = body.boundary().size();
    EXPECT_EQ(body.addSegment(kInvalidFileHandle, nullptr), 1);  // header text only
    EXPECT_EQ(body.segments().back()->header, "--" + body.boundary().toLatin1() + "\r\n");
    // The segment's "--" + boundary + CRLF is 2 + b + 2, its closing CRLF is 2 and the closing
    // "--" + boundary + "--\r\n" is 2 + b + 4; for a 24-character boundary that is 28 + 2 + 30 =
    // 60.
    EXPECT_EQ(body.Length(), (2 + b + 2) + 2 + (2 + b + 4));
}

TEST_F(RequestBodyTest, AuthenticationResendRepeatsTheWholeBody) {
    CTestHttpServer server;
    std::vector<std::string> bodies;
    // Every body is recorded, including rejected ones, so bodies.size() counts the attempts that
    // reached the handler.
    server.server().Post(
        "/upload", [&](const httplib::Request& request, httplib::Response& response) {
            bodies.push_back(request.body);
            // Any request without the expected Basic credentials gets 401 with a Basic challenge.
            if (request.get_header_value("Authorization") != "Basic dXNlcjpwYXNz") {
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"owa\"");
                return;
            }
            response.set_content("stored", "text/plain");
        });
    server.Start();
    const QByteArray file = PatternBytes(200000);
    QString logFolder;
    ASSERT_TRUE(GetUserDataFolder(logFolder));
    // The log is opened so the client's retry lines land in the file read back below.
    ASSERT_TRUE(OpenLog(logFolder));

    CHttpClient client;
    Connect(client, server.Url("/"), "user", "pass");
    Prepare(client, "POST", server.Url("/upload"));
    // (multipart/mixed: the test server would take a form-data body apart)
    client.addMimeBoundaryHeader("multipart/mixed");
    ASSERT_EQ(client.addSegment(OpenTempFileWith(sandbox.Root(), file), kFilePartHeader), 1);

    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();
    quint32 status = 0;
    QString headers, body;
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    ASSERT_FALSE(bodies.empty());
    // Exactly two attempts, and the retry carried the same full body as the rejected one.
    EXPECT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies.front(), bodies.back());
    EXPECT_NE(bodies.back().find(file.toStdString()), std::string::npos);
    // The body ends with "--\r\n", so the closing boundary reached the server on the retry.
    EXPECT_EQ(bodies.back().substr(bodies.back().size() - 4), "--\r\n");
    const QString log = ReadLogText(logFolder);
    // The log singleton is reset right after the file is read, so later tests start without this
    // log open.
    CLogs::Instance().ResetForTesting();
    EXPECT_TRUE(
        log.contains("[SendRequest] dwLastError is set to ERROR_INTERNET_FORCE_RETRY. "
                     "QueryStatusCode returned rc=401."));
    EXPECT_TRUE(log.contains("[SendRequest] Retry."));
    // The encoded credentials must not appear anywhere in the log.
    EXPECT_FALSE(log.contains("dXNlcjpwYXNz"));

    // The connection now knows the server takes Basic: the next upload goes out once.
    Prepare(client, "POST", server.Url("/upload"));
    client.addMimeBoundaryHeader("multipart/mixed");
    ASSERT_EQ(client.addSegment(OpenTempFileWith(sandbox.Root(), file), kFilePartHeader), 1);
    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();
    ASSERT_TRUE(client.GetResponse(status, headers, body, true));
    EXPECT_EQ(status, 200u);
    // A third body, not a fourth: the second upload drew no 401.
    EXPECT_EQ(bodies.size(), 3u);
}

TEST_F(RequestBodyTest, DigestChallengeIsAnsweredWithTheWholeBodyAgain) {
    std::vector<CWireRequest> seen;
    CRawServer server([&seen](int socket) {
        CWireRequest request;
        // Several requests can arrive on one connection; seen collects them across connections
        // because every handler call shares the vector.
        while (CRawServer::ReadRequest(socket, request)) {
            seen.push_back(request);
            // The challenge carries Content-Length 0, so the client can read the whole 401 answer
            // and keep using the connection.
            if (request.Header("Authorization").isEmpty()) {
                CRawServer::Send(socket,
                                 "HTTP/1.1 401 Unauthorized\r\n"
                                 "WWW-Authenticate: Digest realm=\"owa\", qop=\"auth\", "
                                 "nonce=\"6f1b2c\", algorithm=MD5\r\n"
                                 "Content-Length: 0\r\n\r\n");
            } else {
                CRawServer::Send(socket, kOk);
                // Returning after the first authorised request lets the server close the
                // connection.
                return;
            }
        }
    });
    CHttpClient client;
    Connect(client, server.Url("/"), "user", "pass");
    Prepare(client, "POST", server.Url("/exchange/drafts/"));
    const QByteArray form = PatternBytes(70000);
    // Without a MIME boundary the buffer is sent as a plain body with a CRLF appended, as the
    // checks below expect.
    client.addSegment(form.constData(), form.size(), nullptr);

    ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();
    ASSERT_FALSE(seen.empty());
    const CWireRequest& last = seen.back();
    EXPECT_TRUE(last.Header("Authorization").startsWith("Digest username=\"user\""));
    // Digest sends no password, so the plain password must not show up in the header.
    EXPECT_FALSE(last.Header("Authorization").contains("pass"));
    EXPECT_EQ(last.body, form + "\r\n");
    EXPECT_EQ(seen.front().body, form + "\r\n");  // the first try carried it too
}

}  // namespace
