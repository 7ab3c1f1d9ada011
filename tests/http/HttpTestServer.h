#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ProgressHandle.h"

// A cpp-httplib server on 127.0.0.1 and a free port, running on its own thread for the
// life of the object. `secure` serves HTTPS with the given certificate and key files.
class CTestHttpServer {
public:
    CTestHttpServer();
    CTestHttpServer(const QString& certificateFile, const QString& keyFile);
    ~CTestHttpServer();

    httplib::Server& server() { return *m_server; }
    void Start();
    int port() const { return m_port; }
    QString Url(const QString& path) const;  // scheme://127.0.0.1:port + path

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_secure = false;
};

// One request as it arrived on the wire.
struct CWireRequest {
    QByteArray head;  // request line and header lines, up to and with the blank line
    QByteArray body;
    QByteArray Header(const QByteArray& name) const;  // first value, trimmed; empty if none
};

// A socket server on 127.0.0.1 for exact wire bytes, broken answers and stalls. Each
// connection is handed to `handler` on the server's thread, one after the other.
class CRawServer {
public:
    using Handler = std::function<void(int socket)>;
    explicit CRawServer(Handler handler);
    ~CRawServer();

    int port() const { return m_port; }
    QString Url(const QString& path) const;

    // Reads one request (head and a Content-Length body); false when the peer closed first.
    static bool ReadRequest(int socket, CWireRequest& request);
    // Everything the peer sends until it closes.
    static QByteArray ReadAll(int socket);
    static void Send(int socket, const QByteArray& bytes);

private:
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Records what the client posts to the progress dialog; optionally signals a cancel
// event when a given code arrives for the n-th time.
class CProgressRecorder : public IProgressReceiver {
public:
    struct Post {
        int code;
        std::int64_t param;
        bool operator==(const Post&) const = default;
    };
    void PostProgress(int code, std::int64_t param, const QString& text) override;
    std::vector<Post> posts() const;
    void CancelOn(int code, int occurrence, std::function<void()> cancel);

private:
    mutable std::mutex m_mutex;
    std::vector<Post> m_posts;
    int m_cancelCode = -1;
    int m_cancelOccurrence = 0;
    std::function<void()> m_cancel;
};

// A file of `size` bytes with a repeating pattern in a private folder; the descriptor is
// open for reading.
QByteArray PatternBytes(qint64 size);
int OpenTempFileWith(const QString& folder, const QByteArray& content);
// A loopback port nothing listens on.
int UnusedPort();
// The log file of the sandbox read back as text.
QString ReadLogText(const QString& userDataFolder);

#include "common/ui/ScriptedUserInterface.h"
#include "net/http/HttpClient.h"
#include "support/XdgSandbox.h"

// Tests of the client: a private XDG sandbox, the composer's string table and a scripted
// user-interface port that fails the test on any question it did not expect.
class HttpClientTest : public XdgSandboxTest {
protected:
    void SetUp() override {
        InstallComposerStrings();
        SetUserInterface(&ui);
    }
    void TearDown() override {
        SetUserInterface(nullptr);
        EXPECT_EQ(ui.PendingAnswers(), 0u);
    }
    // Session, first URL and connection, as the mail build opens them.
    static void Connect(CHttpClient& client, const QString& url, const QString& userName = {},
                        const QString& password = {}) {
        ASSERT_TRUE(client.InitializeInternetSession());
        ASSERT_TRUE(client.SetURL(url));
        ASSERT_TRUE(client.InitHttpConnection(userName, password));
    }
    // The steps every request starts with.
    static void Prepare(CHttpClient& client, const QString& verb, const QString& url) {
        client.CleanReqInfo();
        client.SetVerb(verb);
        ASSERT_TRUE(client.SetURL(url));
    }

    CScriptedUserInterface ui;
};
