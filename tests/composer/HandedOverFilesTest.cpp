/*
 * Tests CHandedOverFiles. Open checks and opens every path in a CArrayAttachInfo, and reports the
 * first one that cannot be attached. DeleteOpened later deletes only the paths that still name the
 * files Open opened, and returns the ones it left. ExistingPaths lists the given paths that still
 * exist.
 */
#include "composer/HandedOverFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/XdgSandbox.h"

namespace {

class HandedOverFiles : public XdgSandboxTest {
protected:
    void SetUp() override { InstallComposerStrings(); }
    QString Make(const QString& name, const QByteArray& content = "data") {
        const QString path = sandbox.Root() + name;
        WriteFileForTest(path, content);
        return path;
    }
};

TEST_F(HandedOverFiles, OnlyThePathsStillNamingTheOpenedFilesAreDeleted) {
    const QString kept = Make("kept.txt");
    const QString replaced = Make("replaced.txt");
    const QString removed = Make("removed.txt");
    const QString link = sandbox.Root() + "link.txt";
    const QString target = Make("target.txt");
    ASSERT_TRUE(QFile::link(target, link));
    CArrayAttachInfo attachments;
    // kept appears twice, and the link is passed by its own path rather than by its target.
    for (const QString& path : {kept, replaced, removed, link, kept})
        attachments.AddAttachment(path);

    CHandedOverFiles files;
    QString error;
    ASSERT_TRUE(files.Open(attachments, error)) << error.toStdString();

    // Swapped for another file while the mail was prepared; and gone already.
    const QString other = Make("other.txt", "not what was sent");
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(QFile::rename(other, replaced));
    ASSERT_TRUE(QFile::remove(removed));

    // Only replaced comes back: it now names a different file, which is kept and reported. The
    // removed file and the second entry for kept produce no entry.
    EXPECT_EQ(files.DeleteOpened(), QStringList{replaced});
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_EQ(ReadFileForTest(replaced), "not what was sent");
    // The link named on the command line goes, not the file it points to.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(HandedOverFiles, FirstFileThatCannotBeAttachedIsNamed) {
    const QString good = Make("good.txt");
    CArrayAttachInfo attachments;
    attachments.AddAttachment(good);
    // The folder fails as not a regular file, so Open stops there; the error names it rather than
    // the missing file after it.
    attachments.AddAttachment(sandbox.Root());
    attachments.AddAttachment(sandbox.Root() + "missing.txt");
    CHandedOverFiles files;
    QString error;
    EXPECT_FALSE(files.Open(attachments, error));
    EXPECT_TRUE(error.startsWith(sandbox.Root() + " is not a regular file")) << error.toStdString();
    // Nothing reached anybody: every file given that exists is still there to report.
    EXPECT_EQ(files.ExistingPaths(), (QStringList{good, sandbox.Root()}));
    EXPECT_TRUE(QFile::exists(good));
}

}  // namespace
