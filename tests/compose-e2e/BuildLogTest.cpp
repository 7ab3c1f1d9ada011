#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "ComposeSandbox.h"
#include "composer/ExitCodes.h"
#include "support/RequestTranscript.h"

// The diagnostic log is what an administrator reads when a mail did not go: a full draft
// build against the simulator must write the same lines, in the same order, as the
// committed transcript in logs/. What changes from run to run (times, dates, the multipart
// boundary, the simulator's port, the folders) becomes a placeholder before comparing.
// KP_UPDATE_LOGS=1 rewrites the transcripts from this run; review their diff.
namespace {

struct Transcript {
    const char* name;  // logs/<name>.log
    QStringList switches;
};

std::ostream& operator<<(std::ostream& os, const Transcript& t) { return os << t.name; }

QString ReadLog(const QString& path) {
    const QByteArray bytes = ReadFileForTest(path);
    if (bytes.size() < 2) return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

QString Strip(QString log, int port, const QString& sandboxRoot) {
    static const struct {
        QRegularExpression pattern;
        QString placeholder;
    } volatileParts[] = {
        {QRegularExpression(QStringLiteral(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d)")),
         QStringLiteral("%TIME")},
        {QRegularExpression(QStringLiteral(R"((?<=Starting to run Tallowind Kitepost at )[^*]+)")),
         QStringLiteral("%DATE")},
        {QRegularExpression(QStringLiteral(R"((?<=\nDate: )[^\r\n]+)")), QStringLiteral("%DATE")},
        {QRegularExpression(QStringLiteral(R"(_KP\d{8}-\d{9}KP_)")), QStringLiteral("%BOUNDARY")},
        // The simulator's item ids are random, and so the length of the answers that hold
        // them.
        {QRegularExpression(QStringLiteral(R"((?<=o\.s(Id|CK) = ")[^"]+)")), QStringLiteral("%ID")},
        {QRegularExpression(QStringLiteral(R"((?<=\nContent-Length: )\d+)")),
         QStringLiteral("%LENGTH")},
    };
    for (const auto& part : volatileParts) log.replace(part.pattern, part.placeholder);
    log.replace(BuildFolderForTest() + "/", QStringLiteral("%BUILD/"));
    log.replace(sandboxRoot, QStringLiteral("%SANDBOX/"));
    log.replace(QStringLiteral(":%1").arg(port), QStringLiteral(":%PORT"));
    log.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return log;
}

class BuildLog : public ::testing::TestWithParam<Transcript> {};

TEST_P(BuildLog, MatchesTheTranscript) {
    CComposeSandbox box;
    QString error;
    ASSERT_TRUE(box.Start(GetParam().switches, &error)) << error.toStdString();
    box.sandbox.WriteUserHive(
        QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
                       "Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n"
                       "\"FileLoggingLevel\"=dword:00000001\n")
            .arg(box.sim->mailboxUrl(), CComposeSandbox::kUser));

    const ComposerRunResult r =
        box.Compose({"-To", "ann@example.com", "-Subject", "Figures", "-Body", "See attached.",
                     "-Attach", box.MakeFile("figures.bin", 3000)});
    ASSERT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString() << r.terminal.toStdString();

    const QString actual = Strip(ReadLog(box.sandbox.UserDataFolder() + "MCLog.tmp"),
                                 box.sim->port(), box.sandbox.Root());
    ASSERT_FALSE(actual.isEmpty());
    const QString path =
        QStringLiteral(KP_EXPECTED_LOGS) + QString::fromLatin1(GetParam().name) + ".log";
    if (qEnvironmentVariableIntValue("KP_UPDATE_LOGS") == 1) {
        WriteFileForTest(path, actual.toUtf8());
        GTEST_SKIP() << "rewrote " << path.toStdString();
    }
    const QString expected = QString::fromUtf8(ReadFileForTest(path));
    ASSERT_FALSE(expected.isEmpty()) << "no transcript at " << path.toStdString();
    EXPECT_TRUE(actual == expected) << kptest::FirstDifference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, BuildLog,
                         ::testing::Values(Transcript{"owa2010-draft", {"--frontend", "owa2010"}},
                                           Transcript{"owa2003-draft", {"--frontend", "owa2003"}}),
                         [](const ::testing::TestParamInfo<Transcript>& info) {
                             return QString::fromLatin1(info.param.name).remove('-').toStdString();
                         });

}  // namespace
