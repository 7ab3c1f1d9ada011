// Each server step of the draft build, as the request it sends: method, path, the headers
// the simulator logs and the body, compared with the committed transcripts in
// transcripts/ (support/RequestTranscript.h says how they are written and rewritten).
// Sign-in is discovery's own and has transcripts of its own; these start after it.
#include "MailBuildFixture.h"
#include "common/ui/ScriptedUserInterface.h"
#include "support/CookieJarReset.h"
#include "support/RequestTranscript.h"
#include "support/UserInterfaceScope.h"

namespace {

// How the draft ends: deleted as the draft window does (through the build's client) or
// as Cancel does (the XML-HTTP way), or sent at once by a silent request.
enum class Ending { DeleteThroughHttpClient, DeleteThroughXmlHttp, SendAtOnce };

struct BuildTranscript {
    const char* name;  // transcripts/<name>.txt
    QStringList arguments;
    Ending ending;
};

std::ostream& operator<<(std::ostream& os, const BuildTranscript& c) { return os << c.name; }

// The requests of discovery and sign-in; everything else belongs to the build.
const QStringList kSignInSteps = {"signin-page", "signin",     "signin-token",
                                  "isa-page",    "isa-signin", "startpage"};

class BuildRequests : public MailBuildTest,
                      public ::testing::WithParamInterface<BuildTranscript> {};

TEST_P(BuildRequests, MatchTheTranscript) {
    const BuildTranscript& c = GetParam();
    CScriptedUserInterface ui;
    QStringList unexpected;
    ui.SetFailureHandler([&](const QString& what) { unexpected << what; });
    CUserInterfaceScope scope(ui);
    ForgetAllCookies();
    StartSimulator(c.arguments + QStringList{"--record-bodies", "--deterministic-tokens"});
    build.setRetrieveUrl({});
    build.sTo = QStringLiteral("bob@example.com; carol@example.com");
    build.sCc = QStringLiteral("dave@example.com");
    build.sSubject = QString::fromUtf8("Q3 <report> & notes für Zoë");
    build.sBody = QStringLiteral("Hello\nWorld");
    const QString file = MakeFile(QStringLiteral("notes.txt"), 0, "Line one\r\nLine two\r\n");
    attachments.AddAttachment(file, QString::fromUtf8("Notizen für Zoë.txt"));
    build.pAttachments = &attachments;
    build.bSilent = c.ending == Ending::SendAtOnce;

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    if (c.ending == Ending::DeleteThroughXmlHttp) build.oHttp.cancelEvent().Set();
    if (c.ending != Ending::SendAtOnce)
        build.DeleteNewMail(c.ending == Ending::DeleteThroughHttpClient);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join("; ").toStdString();
    EXPECT_EQ(Rejections(), QStringList());
    EXPECT_EQ((c.ending == Ending::SendAtOnce ? Sent() : Deleted()).size(), 1);

    const QString actual = kptest::RenderRequests(
        State()["requests"].toArray(),
        {.port = sim->port(), .leftOutSteps = kSignInSteps, .leftOutHeaders = {"User-Agent"}});
    EXPECT_TRUE(kptest::MatchesTranscriptFile(
        actual, QStringLiteral(KP_TRANSCRIPTS) + QString::fromLatin1(c.name) + ".txt"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FrontEnds, BuildRequests,
    ::testing::Values(
        BuildTranscript{.name = "owa2010-draft", .arguments = {"--frontend", "owa2010"}, .ending = Ending::DeleteThroughHttpClient},
        BuildTranscript{.name = "owa2010-draft-xmlhttp-deletion", .arguments = {"--frontend", "owa2010"}, .ending = Ending::DeleteThroughXmlHttp},
        BuildTranscript{.name = "owa2010-silent-send", .arguments = {"--frontend", "owa2010"}, .ending = Ending::SendAtOnce},
        BuildTranscript{.name = "owa2007-8.1-draft", .arguments = {"--frontend", "owa2007-8.1"}, .ending = Ending::DeleteThroughHttpClient},
        BuildTranscript{.name = "owa2003-draft", .arguments = {"--frontend", "owa2003"}, .ending = Ending::DeleteThroughHttpClient},
        BuildTranscript{.name = "owa2003-draft-xmlhttp-deletion", .arguments = {"--frontend", "owa2003"}, .ending = Ending::DeleteThroughXmlHttp},
        BuildTranscript{.name = "owa2003-silent-send", .arguments = {"--frontend", "owa2003"}, .ending = Ending::SendAtOnce},
        BuildTranscript{.name = "ews-draft", .arguments = {"--frontend", "owa2016"}, .ending = Ending::DeleteThroughHttpClient},
        BuildTranscript{.name = "ews-silent-send", .arguments = {"--frontend", "owa2016"}, .ending = Ending::SendAtOnce}),
    [](const auto& info) {
        return QString::fromLatin1(info.param.name).remove('-').remove('.').toStdString();
    });
// clang-format on

}  // namespace
