#include "builder/attach/AttachmentFile.h"

#include "platform/Registry.h"
#include "support/XdgSandbox.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace AttachmentFile;

TEST(AttachmentFile, DisplayNameNeverCarriesTheLocalPath) {
    struct Case {
        const char* path;
        const char* alias;
        const char* name;
    };
    const Case cases[] = {
        {"/home/anna/Documents/report.doc", "", "report.doc"},
        {"/report.doc", "", "report.doc"},
        {"report.doc", "", "report.doc"},
        {"/tmp/kp-1234/a b.pdf", "Quarterly report.pdf", "Quarterly report.pdf"},
        {"/srv/dir/", "", "dir"},
        // A backslash is an ordinary character of a Linux file name.
        {"/tmp/C:\\Temp\\a.doc", "", "C:\\Temp\\a.doc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayName(QString::fromUtf8(c.path), QString::fromUtf8(c.alias)),
                  QString::fromUtf8(c.name))
            << c.path;
    }
}

class AttachmentContentType : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_mimeTypes = m_dir.filePath("mime.types");
        QFile file(m_mimeTypes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "# MIME type\t\t\tExtensions\n"
            "application/pdf\t\t\t\tpdf\n"
            "text/plain\t\t\t\t\ttxt text conf\n"
            "application/vnd.oasis.opendocument.text\todt\n"
            "image/jpeg\t\t\t\t\tjpeg jpg jpe\n"
            "application/x-nothing\n");
    }

    QString TypeOf(const char* name, const QByteArray& content) {
        QBuffer file;
        file.setData(content);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString type = ContentType(QString::fromUtf8(name), file, m_mimeTypes);
        EXPECT_EQ(file.pos(), 0) << name;
        return type;
    }

    QTemporaryDir m_dir;
    QString m_mimeTypes;
};

TEST_F(AttachmentContentType, FromTheExtension) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* type;
    };
    const Case cases[] = {
        {"report.pdf", "%PDF", "application/pdf"},
        {"Photo.JPG", "\xFF\xD8", "image/jpeg"},
        {"notes.txt", "hello", "text/plain"},
        // UTF-16 little-endian text would be read as 8-bit text by OWA.
        {"notes.txt", QByteArray("\xFF\xFEh\0i\0", 6), "application/octet-stream"},
        {"notes.txt", QByteArray("\xFE\xFF\0h", 4), "text/plain"},
        {"photo.jpg", QByteArray("\xFF\xFE", 2), "image/jpeg"},
        {"archive.xyz", "x", "application/octet-stream"},
        {"README", "x", "application/octet-stream"},
        {"pdf", "x", "application/octet-stream"},
        {"trailing.", "x", "application/octet-stream"},
        {"x.tar.odt", "x", "application/vnd.oasis.opendocument.text"},
    };
    for (const Case& c : cases) EXPECT_EQ(TypeOf(c.name, c.content), QString(c.type)) << c.name;
}

TEST_F(AttachmentContentType, MissingMimeTypesFileGivesTheDefault) {
    QBuffer file;
    file.setData("x");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ContentType("a.pdf", file, m_dir.filePath("none")),
              QString("application/octet-stream"));
    EXPECT_EQ(Extension("a.b.pdf"), QString(".pdf"));
    EXPECT_EQ(Extension("README"), QString("README"));
}

TEST_F(AttachmentContentType, OpenDescriptorKeepsItsPosition) {
    const QString path = m_dir.filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xFEh\0", 4));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ContentTypeOfDescriptor("notes.txt", file.handle(), m_mimeTypes),
              QString("application/octet-stream"));
    EXPECT_EQ(::lseek(file.handle(), 0, SEEK_CUR), 0);
    EXPECT_EQ(ContentTypeOfDescriptor("notes.txt", -1, m_mimeTypes), QString("text/plain"));
}

TEST(AttachmentRegisteredType, ComesFromTheClassesRootOfTheRegistry) {
    const CXdgSandbox sandbox;
    ASSERT_TRUE(RegSetValue(HKEY_CLASSES_ROOT, ".kpx", "Content Type",
                            RegValue::String("application/x-kitepost-test")));
    ASSERT_TRUE(
        RegSetValue(HKEY_CLASSES_ROOT, ".kptxt", "Content Type", RegValue::String("Text/Plain")));
    EXPECT_EQ(LookupContentType(".kpx"), QString("application/x-kitepost-test"));
    EXPECT_EQ(LookupContentType(".KPX"), QString("application/x-kitepost-test"));
    EXPECT_EQ(ContentType("a.kpx", QByteArray("\xFF\xFE", 2)),
              QString("application/x-kitepost-test"));
    // The text/plain test ignores case, as the registry's values may be written any way.
    EXPECT_EQ(ContentType("a.kptxt", QByteArray("\xFF\xFE", 2)),
              QString("application/octet-stream"));
    EXPECT_EQ(ContentType("a.kptxt", QByteArray("ab")), QString("Text/Plain"));
    EXPECT_EQ(ContentType("kpx", QByteArray()), QString("application/octet-stream"));
}

TEST(AttachmentFile, FormPartHeadersCarryAnyNameInOnePart) {
    struct Case {
        const char* name;
        const char* disposition;  // after "Content-Disposition: form-data; name=\"file1\"; "
    };
    const Case cases[] = {
        {"plain.txt", "filename=\"plain.txt\""},
        {"\xC3\xA5r.txt", "filename=\"\xC3\xA5r.txt\""},
        {"Report \"Q3\".pdf",
         "filename=\"Report \\\"Q3\\\".pdf\"; filename*=UTF-8''Report%20%22Q3%22.pdf"},
        {"a\\b.txt", "filename=\"a\\\\b.txt\"; filename*=UTF-8''a%5Cb.txt"},
        {"tab\there", "filename=\"tab\there\"; filename*=UTF-8''tab%09here"},
        // Refused before the upload; should one slip through, it never starts a line.
        {"x\"\r\nContent-Type: text/html\r\n\r\n<script>",
         "filename=\"x\\\"  Content-Type: text/html    <script>\"; "
         "filename*=UTF-8''x%22%20%20Content-Type%3A%20text%2Fhtml%20%20%20%20%3Cscript%3E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormPartHeaders("file1", QString::fromUtf8(c.name), "text/plain"),
                  QByteArray("Content-Disposition: form-data; name=\"file1\"; ") + c.disposition +
                      "\r\nContent-Type: text/plain\r\n")
            << c.name;
    }
    EXPECT_TRUE(HasForbiddenNameCharacter("a\rb"));
    EXPECT_TRUE(HasForbiddenNameCharacter("a\nb"));
    EXPECT_TRUE(HasForbiddenNameCharacter(QString("a") + QChar(0) + "b"));
    EXPECT_FALSE(HasForbiddenNameCharacter("a\t\"\\b"));
}
