/*
 * Checks the text transcript that RenderRequests builds from recorded request objects against
 * expected strings written out in full. Each case builds a JSON array with the local Request
 * helper, renders it with chosen rules and compares the whole result, so order, blank lines and
 * placeholders all count.
 */
#include "support/RequestTranscript.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace {

// Builds one recorded request with the fields the renderer reads; the body is stored
// base64-encoded as "bodyBase64" only when it is non-empty, so an empty body gives an object with
// no body field.
QJsonObject Request(const char* step, int status, const char* method, const char* target,
                    QJsonObject headers, const QByteArray& body) {
    QJsonObject request{{"step", step},
                        {"status", status},
                        {"method", method},
                        {"target", target},
                        {"headers", headers}};
    if (!body.isEmpty()) request["bodyBase64"] = QString::fromLatin1(body.toBase64());
    return request;
}

// One run as the simulator records it: a sign-in post (left out), a multipart upload with
// a short text part, a binary part and an item id in both its forms, and a refused
// request without a body.
TEST(RequestTranscript, RendersStepsHeadersAndBodiesWithPlaceholders) {
    // The same id in raw and percent-encoded form ('+' as %2B, '/' as %2F, '=' as %3D), so the
    // expected text can show one becoming %ITEMID and the other %ENCODED_ITEMID.
    const QByteArray id = "+/+/UmdBQUFB" + QByteArray(39, 'x') + "=";
    const QByteArray encodedId = "%2B%2F%2B%2FUmdBQUFB" + QByteArray(39, 'x') + "%3D";
    const QByteArray boundary = "_KP20261213-101010123KP_";
    // The second part holds three bytes that are not text, which render as "[3 bytes]"; every line
    // ends in CRLF, which the expected text shows as a literal \r.
    const QByteArray upload =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"mId\"\r\n\r\n" + id +
        "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"file1\"\r\n\r\n" +
        QByteArray("\x00\x01\xff", 3) + "\r\n--" + boundary + "--\r\n";
    const QJsonArray requests = {
        Request("signin", 302, "POST", "/owa/auth/owaauth.dll", {{"Host", "127.0.0.1"}},
                "username=alice&password=********"),
        Request("upload", 200, "POST", "/owa/?ae=Dialog&t=AttachFileDialog",
                {{"Host", "127.0.0.1:40123"},
                 {"User-Agent", "Kitepost"},
                 {"Content-Type", "multipart/form-data; boundary=" + QString::fromLatin1(boundary)},
                 {"Referer", "http://127.0.0.1:40123/owa/?id=" + QString::fromLatin1(encodedId)}},
                upload),
        QJsonObject{{"step", "delete"},
                    {"status", 440},
                    {"method", "POST"},
                    {"target", "/owa/ev.owa"},
                    {"rejection", "unknown or expired session cookie"},
                    {"headers", QJsonObject{}}},
    };

    // The left-out header is given in lower case and still drops "User-Agent", so header names
    // match regardless of case; port 40123 becomes %PORT in both Host and Referer.
    const QString text = kptest::RenderRequests(
        requests, {.port = 40123, .leftOutSteps = {"signin"}, .leftOutHeaders = {"user-agent"}});

    // Headers come out in key order because QJsonObject keeps its keys sorted; a blank line comes
    // before and after the body, and the refused request has no body, so only its status,
    // rejection and request line appear.
    EXPECT_EQ(text, QStringLiteral("=== upload, answered 200\n"
                                   "POST /owa/?ae=Dialog&t=AttachFileDialog\n"
                                   "Content-Type: multipart/form-data; boundary=%BOUNDARY\n"
                                   "Host: 127.0.0.1:%PORT\n"
                                   "Referer: http://127.0.0.1:%PORT/owa/?id=%ENCODED_ITEMID\n"
                                   "\n"
                                   "--%BOUNDARY\\r\n"
                                   "Content-Disposition: form-data; name=\"mId\"\\r\n"
                                   "\\r\n"
                                   "%ITEMID\\r\n"
                                   "--%BOUNDARY\\r\n"
                                   "Content-Disposition: form-data; name=\"file1\"\\r\n"
                                   "\\r\n"
                                   "[3 bytes]\\r\n"
                                   "--%BOUNDARY--\\r\n"
                                   "\n"
                                   "=== delete, answered 440\n"
                                   "=== refused: unknown or expired session cookie\n"
                                   "POST /owa/ev.owa\n"));
}

// A body that is not text shows as its size; a multipart body that does not keep its own
// framing is shown as it is.
TEST(RequestTranscript, BodiesThatAreNotTextOrNotWellFramedStayVisible) {
    const QJsonObject binary =
        Request("upload", 200, "POST", "/a", {{"Content-Type", "application/octet-stream"}},
                QByteArray("\x00\x01", 2));
    // With empty rules no step or header is left out and no port is replaced; a whole body that is
    // not text shows as its size, marked "not text".
    EXPECT_EQ(kptest::RenderRequests({binary}, {}),
              "=== upload, answered 200\nPOST /a\nContent-Type: application/octet-stream\n\n"
              "[2 bytes, not text]\n");
    const QJsonObject broken =
        Request("upload", 400, "POST", "/a", {{"Content-Type", "multipart/form-data; boundary=b"}},
                "--b\r\nno closing boundary");
    // The body lacks its closing "--b--" line, so it is printed as text with CR shown as \r, not
    // split into parts.
    EXPECT_EQ(kptest::RenderRequests({broken}, {}),
              "=== upload, answered 400\nPOST /a\nContent-Type: multipart/form-data; "
              "boundary=b\n\n--b\\r\nno closing boundary\n");
}

}  // namespace
