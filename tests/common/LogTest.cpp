/*
 * Tests the log file: OpenLog(folder) opens MCLog.tmp in the user data folder, and each WriteLog
 * appends a timestamped, redacted entry in UTF-16LE after a byte order mark. CLogs is a singleton,
 * so every fixture test resets it before and after and installs a fixed clock so timestamps can be
 * compared byte for byte. The cases cover the exact format, private folder permissions, writes
 * before opening, the size limit at open, read-only and deleted files, entries held back after a
 * failed write, concurrent writers, and the redaction of credentials.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <thread>

#include "common/Log.h"
#include "support/XdgSandbox.h"

namespace {

// No byte order mark here, so the result can be searched for inside the log's bytes.
QByteArray Utf16Le(const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

class LogTest : public XdgSandboxTest {
protected:
    void SetUp() override {
        // Reset comes before the clock is set, so no state left by an earlier test survives into
        // this one.
        CLogs::Instance().ResetForTesting();
        CLogs::Instance().SetClockForTesting(
            [] { return QDateTime(QDate(2012, 8, 23), QTime(14, 55, 2, 47)); });
        // The returned folder ends with a separator, as the concatenation on the next line relies
        // on.
        ASSERT_TRUE(GetUserDataFolder(folder));
        path = folder + "MCLog.tmp";
    }
    void TearDown() override { CLogs::Instance().ResetForTesting(); }

    QString folder;
    QString path;
};

TEST_F(LogTest, FileFormatByteForByte) {
    ASSERT_TRUE(OpenLog(folder));
    WriteLog("Started.", "CPreBuildMail::StartCreateMail");
    WriteLog("a\nb\r\nc");

    const QByteArray bytes = ReadFileForTest(path);
    ASSERT_GE(bytes.size(), 4);
    // The file begins with the BOM followed by "\r", because every entry starts with CRLF.
    EXPECT_EQ(bytes.left(4), QByteArray("\xFF\xFE\r\0", 4));
    // Entry layout traced: CRLF, "[MM/DD/YY HH:MM:SS.mmm]" (47 ms gives ".047"), "<=== context
    // ===>" or "<===>" without context, the message, CRLF, then a blank CRLF; a bare \n becomes
    // \r\n, while an existing \r\n is not doubled.
    EXPECT_EQ(
        bytes,
        QByteArray("\xFF\xFE", 2) +
            Utf16Le(
                "\r\n[08/23/12 14:55:02.047] <=== CPreBuildMail::StartCreateMail ===> Started.\r\n"
                "\r\n"
                "\r\n[08/23/12 14:55:02.047] <===> a\r\nb\r\nc\r\n"
                "\r\n"));
}

TEST_F(LogTest, FolderUnderXdgStateHome) {
    EXPECT_EQ(folder, sandbox.UserDataFolder());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(LogTest, FoldersArePrivateWhateverTheUmask) {
    ASSERT_TRUE(QDir(sandbox.StateHome() + "Tallowind Incorporated").removeRecursively());
    // With umask 0 the folders would be world-accessible unless the code sets the mode itself; the
    // umask is restored before any assertion so that a failure cannot leave it at 0 for later
    // tests.
    const mode_t previous = ::umask(0);
    QString created;
    const bool ok = GetUserDataFolder(created);
    ::umask(previous);
    ASSERT_TRUE(ok);
    for (const QString& level : {sandbox.StateHome() + "Tallowind Incorporated", created}) {
        struct stat status {};
        ASSERT_EQ(::stat(level.toLocal8Bit().constData(), &status), 0) << level.toStdString();
        // Masking with 07777 also requires the setuid, setgid and sticky bits to be clear.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << level.toStdString();
    }
}

TEST_F(LogTest, NothingIsWrittenBeforeTheLogIsOpened) {
    WriteLog("too early", "Ctx");
    // Entries written before OpenLog are dropped, not buffered: "too early" is still absent after
    // the log opens.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(OpenLog(folder));
    WriteLog("later");
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(ReadFileForTest(path).constData() + 2));
    EXPECT_FALSE(text.contains("too early"));
    EXPECT_TRUE(text.contains("later"));
    // An empty folder is refused.
    EXPECT_FALSE(OpenLog(QString()));
}

// The limit is inclusive: exactly 1048576 bytes are kept, one byte more empties the file, and the
// next entry starts a fresh BOM.
TEST_F(LogTest, OversizedFileIsEmptiedAtOpenAndExactSizeIsKept) {
    WriteFileForTest(path, QByteArray(1048576, 'x'));
    ASSERT_TRUE(OpenLog(folder));
    EXPECT_EQ(QFileInfo(path).size(), 1048576);

    CLogs::Instance().ResetForTesting();
    WriteFileForTest(path, QByteArray(1048577, 'x'));
    ASSERT_TRUE(OpenLog(folder));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    WriteLog("first");
    EXPECT_TRUE(ReadFileForTest(path).startsWith("\xFF\xFE\r\0"));
}

// The entry must still be appended, and the 0444 mode must be unchanged afterwards.
TEST_F(LogTest, ReadOnlyFileIsWrittenAndStaysReadOnly) {
    WriteFileForTest(path, QByteArray("\xFF\xFE", 2));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_TRUE(OpenLog(folder));
    WriteLog("entry");
    EXPECT_GT(QFileInfo(path).size(), 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// After the folder vanishes, the next entry recreates it with a new file, so the first entry is
// gone.
TEST_F(LogTest, DeletedFolderIsRecreatedWithANewFile) {
    ASSERT_TRUE(OpenLog(folder));
    WriteLog("one");
    ASSERT_TRUE(QDir(sandbox.StateHome() + "Tallowind Incorporated").removeRecursively());
    WriteLog("two");
    const QByteArray bytes = ReadFileForTest(path);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_FALSE(bytes.contains(Utf16Le("one")));
    EXPECT_TRUE(bytes.contains(Utf16Le("two")));
}

// A directory at the file's path makes the write fail; the held-back entry must appear before
// "next" once the path is free again, and after offset 0, where the BOM sits.
TEST_F(LogTest, EntriesThatCannotBeWrittenWaitForTheNextOne) {
    ASSERT_TRUE(OpenLog(folder));
    // A folder in place of the file makes the open fail.
    ASSERT_TRUE(QDir().mkpath(path));
    WriteLog("held back");
    ASSERT_TRUE(QDir(path).removeRecursively());
    WriteLog("next");
    const QByteArray bytes = ReadFileForTest(path);
    EXPECT_LT(bytes.indexOf(Utf16Le("held back")), bytes.indexOf(Utf16Le("next")));
    EXPECT_GT(bytes.indexOf(Utf16Le("held back")), 0);
}

// 4 threads × 50 entries give 200 headers; each two-line message must appear whole with its line
// ends converted, which fails if entries interleave.
TEST_F(LogTest, ThreadsNeitherLoseNorInterleaveEntries) {
    ASSERT_TRUE(OpenLog(folder));
    constexpr int kThreads = 4, kEntries = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i)
                WriteLog(QStringLiteral("thread %1 entry %2 line one\nline two").arg(t).arg(i),
                         "Worker");
        });
    }
    for (auto& thread : threads) thread.join();
    const QByteArray bytes = ReadFileForTest(path);
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_EQ(text.count("<=== Worker ===>"), kThreads * kEntries);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntries; ++i)
            EXPECT_TRUE(text.contains(
                QStringLiteral("thread %1 entry %2 line one\r\nline two\r\n\r\n").arg(t).arg(i)));
    }
}

// Cookie and Set-Cookie values are masked up to ";", an authorization header's whole value
// including the scheme, and password, passwd or pwd fields up to "&" or the end; ordinary text
// that merely mentions these words is left alone.
TEST(LogRedaction, SecretsNeverReachTheLog) {
    const struct {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Cookie: sessionid=abc123; UserContext=xyz",
         "Cookie: sessionid=<redacted>; UserContext=<redacted>"},
        {"HTTP/1.1 302 Found\r\nSet-Cookie: cadata=\"1abc\"; path=/; HttpOnly\r\nLocation: /owa/",
         "HTTP/1.1 302 Found\r\nSet-Cookie: cadata=<redacted>; path=/; HttpOnly\r\nLocation: "
         "/owa/"},
        {"authorization: Basic dXNlcjpwYXNz", "authorization: <redacted>"},
        {"Proxy-Authorization: NTLM TlRMTVNTUAAB\nHost: x",
         "Proxy-Authorization: <redacted>\nHost: x"},
        {"destination=https%3A%2F%2Fm%2Fowa&username=jo&password=s%26cret&isUtf8=1",
         "destination=https%3A%2F%2Fm%2Fowa&username=jo&password=<redacted>&isUtf8=1"},
        {"passwd=abc", "passwd=<redacted>"},
        {"curl=Z2F&flags=0&pwd=x y z", "curl=Z2F&flags=0&pwd=<redacted>"},
        {"Data sent size = 4096", "Data sent size = 4096"},
        {"the password prompt was cancelled", "the password prompt was cancelled"},
        {"X-Cookie-Policy: none", "X-Cookie-Policy: none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(QString::fromUtf8(c.message)), QString::fromUtf8(c.expected))
            << c.message;
}

// WriteLog redacts on its own, without the caller having to call RedactSecrets.
TEST_F(LogTest, WriteLogRedactsByItself) {
    ASSERT_TRUE(OpenLog(folder));
    WriteLog("Headers:\r\nCookie: sessionid=topsecret\r\n", "CHttpClient::SendRequest");
    WriteLog("body = username=a&password=hunter2");
    const QByteArray bytes = ReadFileForTest(path);
    EXPECT_FALSE(bytes.contains(Utf16Le("topsecret")));
    EXPECT_FALSE(bytes.contains(Utf16Le("hunter2")));
    EXPECT_TRUE(bytes.contains(Utf16Le("sessionid=<redacted>")));
}

}  // namespace
