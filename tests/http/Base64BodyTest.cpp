// A file streamed as base64 text inside an XML body (an EWS attachment): the length
// announced up front, the text in whole pieces, progress counted in file bytes.
#include "HttpTestServer.h"

namespace {

using Post = CProgressRecorder::Post;

// Canned answer that each raw server sends once it has read a whole request; its Content-Length of
// 2 matches the two-byte body.
const QByteArray kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

class Base64BodyTest : public HttpClientTest {};

TEST_F(Base64BodyTest, FileGoesAsItsBase64TextBetweenTheXmlAroundIt) {
    // Sizes around the piece and the three-byte groups: padding only at the very end.
    for (const qint64 size : {qint64(0), qint64(1), qint64(24576), qint64(100001)}) {
        SCOPED_TRACE(size);
        CWireRequest seen;
        CRawServer server([&seen](int socket) {
            if (CRawServer::ReadRequest(socket, seen)) CRawServer::Send(socket, kOk);
        });
        CProgressRecorder recorder;
        CProgressHandle progress;
        progress.Attach(&recorder);
        const QByteArray file = PatternBytes(size);
        const QByteArray head = "<t:Content>";
        const QByteArray tail = "</t:Content></m:CreateAttachment>";

        CHttpClient client;
        client.setProgressWindow(&progress);
        Connect(client, server.Url("/owa/"));
        Prepare(client, "POST", server.Url("/EWS/Exchange.asmx"));
        // The file is sent base64-encoded straight after head in a single segment, and tail
        // follows as a plain segment; both calls must return 1.
        ASSERT_EQ(client.addBase64FileSegment(OpenTempFileWith(sandbox.Root(), file), head), 1);
        ASSERT_EQ(client.addSegment(tail), 1);
        ASSERT_EQ(client.SendRequest(), kSendOk) << client.lastErrorText().toStdString();

        // Each segment is followed by CRLF, so for size 0 the body is just head, CRLF, tail and
        // CRLF.
        const QByteArray expected = head + file.toBase64() + "\r\n" + tail + "\r\n";
        EXPECT_EQ(seen.body, expected);
        EXPECT_EQ(seen.Header("Content-Length").toLongLong(), expected.size());
        qint64 written = 0;
        for (const Post& p : recorder.posts()) {
            if (p.code == 15) {
                EXPECT_EQ(p.param, size);
            }
            if (p.code == 13) {
                // Every piece except the last must be a whole number of three-byte groups, so
                // padding can only appear at the end. With 24576-byte pieces, as the cancel test
                // shows, 100001 bytes give four full pieces (98304 bytes) and a last piece of
                // 1697, which passes only through the second clause.
                EXPECT_EQ(p.param % 3 == 0 || written + p.param == size, true) << p.param;
                written += p.param;
            }
        }
        EXPECT_EQ(written, size);
    }
}

TEST_F(Base64BodyTest, CancelBetweenPiecesStopsTheUpload) {
    CRawServer server([](int socket) { CRawServer::ReadAll(socket); });
    CProgressRecorder recorder;
    CProgressHandle progress;
    progress.Attach(&recorder);
    CHttpClient client;
    client.setProgressWindow(&progress);
    // The cancel event is set from the recorder's code-13 callback, so it fires while the upload
    // is between pieces.
    recorder.CancelOn(13, 1, [&client] { client.cancelEvent().Set(); });
    Connect(client, server.Url("/"));
    Prepare(client, "POST", server.Url("/EWS/Exchange.asmx"));
    ASSERT_EQ(client.addBase64FileSegment(OpenTempFileWith(sandbox.Root(), PatternBytes(200000)),
                                          "<t:Content>"),
              1);
    EXPECT_EQ(client.SendRequest(), kSendCancelled);
    // The full 200000-byte length is posted before the first 24576-byte piece, and no further
    // piece is posted after the cancel.
    EXPECT_EQ(recorder.posts(), (std::vector<Post>{{11, 0}, {12, 0}, {15, 200000}, {13, 24576}}));
}

}  // namespace
