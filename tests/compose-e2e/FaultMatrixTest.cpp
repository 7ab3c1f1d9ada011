// Every server step of an OWA 2010 and an OWA 2003 mailbox, each failing in each way a
// server can fail: the silent run of kpcompose ends within a bound; unless the mail
// still reached somebody, it says what went wrong, exits non-zero, leaves no draft
// behind and keeps the -Attach file.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cctype>

#include "ComposeSandbox.h"
#include "composer/ExitCodes.h"

namespace {

struct MatrixCase {
    const char* frontEnd;
    const char* step;
    const char* fault;
};

std::string Name(const MatrixCase& c) {
    std::string name = std::string(c.frontEnd) + "_" + c.step + "_" + c.fault;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << Name(c); }

// Short enough to keep the matrix quick, long enough for a loaded machine.
constexpr int kConnectionTimeoutMs = 2000;
// The run must be over well before this.
constexpr int kBoundMs = 45000;

class FaultMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, RunEndsWithAMessageAndLeavesNothingBehind) {
    const MatrixCase& c = GetParam();
    CComposeSandbox box;
    QString error;
    const QByteArray fault = QByteArray(c.step) + ":" + c.fault + ":times=0";
    ASSERT_TRUE(box.Start(
        {"--frontend", c.frontEnd, "--fault", QString::fromLatin1(fault)}, &error,
        QStringLiteral("<connectionTimeout>%1</connectionTimeout>").arg(kConnectionTimeoutMs)))
        << error.toStdString();
    const QString file = box.MakeFile("figures.bin", 20000);

    QElapsedTimer clock;
    clock.start();
    const ComposerRunResult r =
        box.Compose({"-To", "ann@example.com", "-Subject", "Figures", "-Attach", file, "-Silent"},
                    true, kBoundMs);
    const std::string shown =
        ("exit " + QString::number(r.exitCode) + " after " + QString::number(clock.elapsed()) +
         " ms\nstderr: " + r.err + "\nterminal: " + r.terminal)
            .toStdString();

    // The fault was met: the simulator logged it.
    bool met = false;
    for (const auto& request : box.Items("requests"))
        if (request.toObject()["fault"].toString() == QString::fromLatin1(fault).section(':', 0, 1))
            met = true;
    EXPECT_TRUE(met) << "the step was never reached\n" << shown;

    const QJsonArray drafts = box.Items("drafts");
    if (r.exitCode == ComposerExit::Done) {
        // A fault the run could do without (a redirect's cut body, a send carried out
        // whose answer was cut, names that could not be checked): the mail went, or its
        // draft was left for the user to finish and its address printed. Either way it
        // reached somebody, so the file is gone.
        const bool sent = box.Items("sent").size() == 1 && drafts.isEmpty();
        const bool printed = drafts.size() == 1 && r.out.trimmed().startsWith("http");
        EXPECT_TRUE(sent || printed) << shown;
        EXPECT_FALSE(QFile::exists(file)) << shown;
        return;
    }
    EXPECT_EQ(r.exitCode, ComposerExit::Failed) << shown;
    EXPECT_TRUE(r.err.startsWith("Tallowind Kitepost: ")) << shown;
    EXPECT_FALSE(r.err.contains("recognized protocol")) << shown;
    // A save whose answer never arrived whole may have made a draft nobody can name;
    // the user is told so. Every other draft is deleted.
    if (QByteArray(c.step) == "save" && !drafts.isEmpty())
        EXPECT_TRUE(r.err.contains("one may have been left in the Drafts folder")) << shown;
    else
        EXPECT_TRUE(drafts.isEmpty()) << shown;
    EXPECT_TRUE(QFile::exists(file)) << shown;
    EXPECT_TRUE(r.err.contains("The files given with -Attach were not deleted:\n" + file)) << shown;
}

std::vector<MatrixCase> Cases() {
    const std::vector<std::pair<const char*, std::vector<const char*>>> steps = {
        {"owa2010",
         {"startpage", "signin-page", "signin", "newmail", "clientcache", "save", "upload",
          "send"}},
        {"owa2003",
         {"startpage", "signin-page", "signin", "propfind", "newmail", "save", "upload",
          "checknames", "send"}},
    };
    // A stall: the answer trickles in far below any usable rate.
    const char* faults[] = {"status=500", "reset", "garbage", "truncate", "trickle=500"};
    std::vector<MatrixCase> cases;
    for (const auto& [frontEnd, frontEndSteps] : steps)
        for (const char* step : frontEndSteps)
            for (const char* fault : faults) cases.push_back({frontEnd, step, fault});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultMatrix, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
