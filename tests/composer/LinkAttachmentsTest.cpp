/*
 * Tests CheckLinkFile, which takes a path or file URI named in a mailto link and returns a
 * LinkFile. The LinkFile holds the text given, the absolute path to offer, the file size, and a
 * refusal reason when the file cannot be offered. The fixture fills a temporary folder with one
 * entry of each kind: a 10-byte file, a name with URL-like characters, a folder, a FIFO, symlinks
 * to a file, to /dev/zero and to nothing, and a bound Unix socket. An accepted case has a path and
 * an empty refusal; a refused case has no path and a reason.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "composer/LinkAttachments.h"
#include "support/QtPrinters.h"

namespace {

// A folder with one file of every kind a link may name.
class LinkFileKinds : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + '/';
        Write("report.pdf", "0123456789");
        Write("a b+c%20.txt", "x");
        ASSERT_TRUE(QDir(root).mkdir("folder"));
        // A FIFO with owner-only access, refused as not a regular file.
        ASSERT_EQ(::mkfifo(QFile::encodeName(root + "fifo").constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(root + "report.pdf", root + "link.pdf"));
        ASSERT_TRUE(QFile::link("/dev/zero", root + "zero"));
        ASSERT_TRUE(QFile::link(root + "missing", root + "dangling"));
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(root + "socket");
        // sun_path has a fixed size, and the zeroed address supplies the terminating zero only
        // when the path is strictly shorter than that size.
        ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        // Binding creates the socket file at that path; the descriptor is closed in TearDown, and
        // the file goes with the temporary folder.
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        if (socketFd >= 0) ::close(socketFd);
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(root + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString root;
    int socketFd = -1;
};

TEST_F(LinkFileKinds, OnlyReadableRegularLocalFilesAreOffered) {
    // An empty refusal marks an accepted file.
    const QString accepted;
    // clang-format off
    const struct {
        QString given;
        QString path;     // offered as; empty: refused
        QString refusal;
    } cases[] = {
        {root + "report.pdf",                   root + "report.pdf", accepted},
        {"file://" + root + "report.pdf",       root + "report.pdf", accepted},
        {"FILE://localhost" + root + "report.pdf", root + "report.pdf", accepted},
        {"file:" + root + "report.pdf",         root + "report.pdf", accepted},
        {root + "a b+c%20.txt",                 root + "a b+c%20.txt", accepted},
        // A file URI encoded once more for the link: its own escapes are still there.
        {"file://" + root + "a%20b%2Bc%2520.txt", root + "a b+c%20.txt", accepted},
        {root + "folder/../report.pdf",         root + "report.pdf", accepted},
        {root + "link.pdf",                     root + "link.pdf", accepted},
        {"file://fileserver" + root + "report.pdf", {}, "is not a local file"},
        {"https://example.com/report.pdf",      {}, "is not a local file"},
        {"smb://server/share/report.pdf",       {}, "is not a local file"},
        {"file:report.pdf",                     {}, "is not a local file"},
        {root + "missing.pdf",                  {}, "does not exist"},
        {root + "dangling",                     {}, "does not exist"},
        {root + "folder",                       {}, "is a folder"},
        {root + "fifo",                         {}, "is not a regular file"},
        {root + "socket",                       {}, "is not a regular file"},
        {root + "zero",                         {}, "is a system file"},
        {"/dev/null",                           {}, "is a system file"},
        {"file:///dev/sda",                     {}, "is a system file"},
        {"/proc/self/environ",                  {}, "is a system file"},
        {"/sys/kernel/notes",                   {}, "is a system file"},
        {"/tmp/../proc/version",                {}, "is a system file"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const LinkFile file = CheckLinkFile(c.given);
        EXPECT_EQ(file.path, c.path) << c.given.toStdString();
        EXPECT_EQ(file.refusal, c.refusal) << c.given.toStdString();
        EXPECT_EQ(file.given, c.given);
        // Only the plain file is sized: "0123456789" is 10 bytes.
        if (c.path == root + "report.pdf") {
            EXPECT_EQ(file.size, 10);
        }
    }
}

TEST_F(LinkFileKinds, RelativePathIsTakenFromTheCurrentFolder) {
    const QString previous = QDir::currentPath();
    // The current folder is restored right after the call, before any expectation can fail.
    ASSERT_TRUE(QDir::setCurrent(root + "folder"));
    const LinkFile file = CheckLinkFile("../report.pdf");
    QDir::setCurrent(previous);
    EXPECT_EQ(file.path, root + "report.pdf");
    EXPECT_EQ(file.refusal, "");
}

TEST_F(LinkFileKinds, UnreadableFileIsRefused) {
    // Permission bits do not stop root from reading, so the refusal could not show.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // Only the owner's write bit remains, so the owner can no longer read the file.
    ASSERT_TRUE(QFile::setPermissions(root + "report.pdf", QFileDevice::WriteOwner));
    const LinkFile file = CheckLinkFile(root + "report.pdf");
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(file.refusal, "cannot be read");
}

}  // namespace
