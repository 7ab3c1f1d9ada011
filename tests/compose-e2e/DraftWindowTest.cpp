#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <memory>
#include <vector>

#include "OwaSimProcess.h"
#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "common/Log.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/BrowserSession.h"
#include "composer/Desktop.h"
#include "composer/KpOwaBrowserDlg.h"
#include "composer/PreBuildMail.h"
#include "net/http/CertificateTrust.h"
#include "support/ComposerDesktop.h"
#include "support/XdgSandbox.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret pass+word&more");
const QString kProgramTitle = QStringLiteral(" - Tallowind Kitepost");

// Runs the event loop until `done` says so or `milliseconds` have passed.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The value of `script` in `page`, or "(no answer)".
QString Evaluate(QWebEnginePage* page, const QString& script) {
    QString value = QStringLiteral("(no answer)");
    bool answered = false;
    page->runJavaScript(script, [&](const QVariant& result) {
        value = result.toString();
        answered = true;
    });
    WaitFor([&] { return answered; }, 10000);
    return value;
}

// The draft window on a desktop (offscreen) against the simulator: a real build makes
// the draft, then the window shows it until the page's Send or the user closes it.
class DraftWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureComposerDesktop();
        SetUserInterface(&ui);
        ui.SetFailureHandler([](const QString&) {});
        CCertificateTrust::Instance().ForgetForTesting();
        ASSERT_TRUE(OpenLog(sandbox.Root()));
        CBrowserSession::SetOutsideOpenerForTesting(
            [this](const QUrl& url) { openedOutside.push_back(url); });
    }
    void TearDown() override {
        window.reset();
        CBrowserSession::SetOutsideOpenerForTesting({});
        CLogs::Instance().ResetForTesting();
        SetUserInterface(nullptr);
    }

    void StartSimulator(const QStringList& extra) {
        QStringList switches{"--user", kUser, "--password", kPassword};
        switches << extra;
        sim = std::make_unique<kptest::OwaSimProcess>(switches);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    }

    // The build, with the user name and password given as the sign-in asks for them.
    void Prepare(const QString& subject = QStringLiteral("Quarterly report")) {
        MailRequest request;
        request.to = QStringLiteral("ann@example.com");
        request.subject = subject;
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind "
                           "Incorporated\\Tallowind Kitepost]\n\"Username\"=\"%1\"\n")
                .arg(kUser));
        window.reset();
        worker = std::make_unique<CPreBuildMail>();
        worker->SetRequest(request, {});
        const std::size_t unexpectedBefore = ui.Unexpected().size();
        const bool prepared = worker->Startup(false, sim->mailboxUrl());
        const std::vector<QString> unexpected = ui.Unexpected();
        for (std::size_t i = unexpectedBefore; i < unexpected.size(); ++i)
            ADD_FAILURE() << unexpected[i].toStdString();
        ASSERT_TRUE(prepared) << worker->MailBuilder()->sErrorText.toStdString();
        build = worker->MailBuilder();
        questionsOfBuild = ui.Questions().size();
    }

    // The build alone, holding the account's password as a stored logon would.
    void PrepareWithPassword() {
        window.reset();
        directBuild = std::make_unique<CBuildOwaMail>();
        directBuild->sMailboxUrl = sim->mailboxUrl();
        directBuild->sUserName = kUser;
        directBuild->sPassword = kPassword;
        directBuild->sTo = QStringLiteral("ann@example.com");
        directBuild->sSubject = QStringLiteral("Quarterly report");
        directBuild->pProgressDlg = &progress;
        ASSERT_TRUE(directBuild->CreateMailWithAttachment())
            << directBuild->sErrorText.toStdString();
        build = directBuild.get();
        questionsOfBuild = ui.Questions().size();
    }

    // Shows the draft window; `during` runs once it is up. A window still open after
    // `milliseconds` is closed by the test, which then fails.
    DraftWindowResult Show(const std::function<void(CKpOwaBrowserDlg&)>& during = {},
                           int milliseconds = 30000) {
        window = std::make_unique<CKpOwaBrowserDlg>(*build);
        QTimer::singleShot(0, window.get(), [this, during] {
            if (during) during(*window);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, window.get(), [this] {
            ADD_FAILURE() << "the draft window was still open";
            window->close();
        });
        watchdog.start(milliseconds);
        return window->RunModal();
    }

    // The draft's document is there: its title has reached the window.
    static bool PageLoaded(CKpOwaBrowserDlg& dialog) {
        return dialog.windowTitle().startsWith(QLatin1String("Quarterly"));
    }

    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }
    bool AnyRequest(const char* step) const {
        for (const QJsonValue& request : Items("requests"))
            if (request["step"].toString() == QLatin1String(step)) return true;
        return false;
    }

    QString LogText() const {
        QFile file(CLogs::Instance().LogFilePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(file.readAll());
    }
    // The texts appear in the log in this order.
    void ExpectLogOrder(const QStringList& texts) const {
        const QString log = LogText();
        qsizetype from = 0;
        for (const QString& text : texts) {
            const qsizetype at = log.indexOf(text, from);
            EXPECT_GE(at, 0) << "missing or out of order: " << text.toStdString();
            if (at >= 0) from = at + text.size();
        }
    }

    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    std::unique_ptr<CPreBuildMail> worker;
    std::unique_ptr<CBuildOwaMail> directBuild;
    CBuildOwaMail* build = nullptr;
    CProgressHandle progress;
    std::unique_ptr<CKpOwaBrowserDlg> window;
    std::vector<QUrl> openedOutside;
    std::size_t questionsOfBuild = 0;
};

// OWA 2010 drafts and the read form of build 15 (drafts made through EWS) alike.
const struct DraftFrontEnd {
    const char* frontEnd;
    const char* pageTitle;
} kDraftFrontEnds[] = {
    {"owa2010", "Quarterly report - Message"},
    {"owa2016", "Quarterly report - Outlook"},
};

TEST_F(DraftWindowTest, SendInThePageClosesTheWindowAndDeletesNothing) {
    for (const DraftFrontEnd& f : kDraftFrontEnds) {
        SCOPED_TRACE(f.frontEnd);
        StartSimulator({"--frontend", f.frontEnd, "--press-send-after", "1500"});
        ui.QueueFormCredentials(true, kUser, kPassword);
        Prepare();
        QString titleWhileOpen;
        EXPECT_EQ(Show([&](CKpOwaBrowserDlg& dialog) {
                      WaitFor([&] { return dialog.windowTitle().startsWith("Quarterly"); });
                      titleWhileOpen = dialog.windowTitle();
                  }),
                  DraftWindowResult::Sent);
        EXPECT_EQ(titleWhileOpen, f.pageTitle + kProgramTitle);
        EXPECT_EQ(Items("sent").size(), 1);
        EXPECT_TRUE(Items("deleted").isEmpty());
        EXPECT_FALSE(AnyRequest("delete"));
        // The session carried over: the page asked for no second sign-in.
        EXPECT_EQ(ui.Questions().size(), questionsOfBuild);
        ExpectLogOrder({"\r\nClose browser and sending.", "\r\nEnter OnDestroy()",
                        "\r\n***************Completed running Tallowind Kitepost at "});
        EXPECT_FALSE(LogText().contains("This email is cancelled."));
    }
}

// How many of `view`'s pixels are dark enough to be ink: the text of a page.
int InkPixels(QWidget* view) {
    const QImage image = view->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96) ++ink;
    return ink;
}

TEST_F(DraftWindowTest, TheDraftPageIsPaintedInTheWindow) {
    // The draft's text (its recipients and subject) reaches the window's pixels, not only
    // the page's document: a page that is loaded but never painted leaves the view one
    // plain colour.
    for (const DraftFrontEnd& f : kDraftFrontEnds) {
        SCOPED_TRACE(f.frontEnd);
        StartSimulator({"--frontend", f.frontEnd});
        ui.QueueFormCredentials(true, kUser, kPassword);
        Prepare();
        int ink = 0;
        Show([&](CKpOwaBrowserDlg& dialog) {
            ASSERT_TRUE(WaitFor([&] { return PageLoaded(dialog); }));
            WaitFor([&] { return (ink = InkPixels(dialog.View())) > 500; }, 10000);
            dialog.close();
        });
        EXPECT_GT(ink, 500);
    }
}

TEST_F(DraftWindowTest, UserClosingTheWindowDeletesTheDraft) {
    // Closed once the page is there, and closed before the page has loaded at all.
    for (const DraftFrontEnd& f : kDraftFrontEnds)
        for (const bool bWaitForPage : {true, false}) {
            SCOPED_TRACE(std::string(f.frontEnd) +
                         (bWaitForPage ? " after loading" : " before loading"));
            StartSimulator({"--frontend", f.frontEnd});
            ui.QueueFormCredentials(true, kUser, kPassword);
            Prepare();
            EXPECT_EQ(Show([&](CKpOwaBrowserDlg& dialog) {
                          if (bWaitForPage) {
                              EXPECT_TRUE(WaitFor([&] { return PageLoaded(dialog); }));
                          }
                          dialog.close();
                      }),
                      DraftWindowResult::Discarded);
            EXPECT_EQ(Items("deleted").size(), 1);
            EXPECT_TRUE(Items("drafts").isEmpty());
            EXPECT_TRUE(Items("sent").isEmpty());
            ExpectLogOrder({"\r\nEnter OnDestroy()", "This email is cancelled.",
                            "\r\n***************Completed running Tallowind Kitepost at "});
        }
}

TEST_F(DraftWindowTest, SignedInSessionsCarryOverWithoutASecondPrompt) {
    struct Case {
        const char* name;
        QStringList switches;
    };
    const std::vector<Case> cases = {
        {"OWA 2003 behind Basic authentication", {"--frontend", "owa2003-basic"}},
        {"OWA 2010 over HTTPS with an accepted certificate", {"--frontend", "owa2010", "--https"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSimulator(c.switches + QStringList{"--press-send-after", "300"});
        if (c.switches.contains("--https"))
            ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
        if (c.switches.contains("owa2003-basic")) {
            // Basic is answered with the build's own user name and password.
            PrepareWithPassword();
        } else {
            ui.QueueFormCredentials(true, kUser, kPassword);
            Prepare();
        }
        EXPECT_EQ(Show(), DraftWindowResult::Sent);
        EXPECT_EQ(Items("sent").size(), 1);
        EXPECT_EQ(ui.Questions().size(), questionsOfBuild);
        EXPECT_EQ(ui.PendingAnswers(), 0u);
        CCertificateTrust::Instance().ForgetForTesting();
    }
}

TEST_F(DraftWindowTest, KeysLinksAndPageWindowsStayInTheirPlace) {
    StartSimulator({"--frontend", "owa2010"});
    ui.QueueFormCredentials(true, kUser, kPassword);
    Prepare();
    QString draftAddress;
    QString childTitle;
    bool childGoneAlone = false;
    auto during = [&](CKpOwaBrowserDlg& dialog) {
        ASSERT_TRUE(WaitFor([&] { return PageLoaded(dialog); }));
        QWebEnginePage* page = dialog.View()->page();
        draftAddress = Evaluate(page, "location.href");

        // Enter and Escape belong to the page: neither closes the window.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(dialog.View()->focusProxy(), key);
            QTest::keyClick(&dialog, key);
        }
        WaitFor([] { return false; }, 300);
        EXPECT_TRUE(dialog.isVisible());

        // A link to another host is not followed in the window.
        page->runJavaScript("location.href = 'http://elsewhere.invalid/news';");
        WaitFor([&] { return !openedOutside.empty(); }, 10000);
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(Evaluate(page, "location.href"), draftAddress);

        // A page without a title gives the untitled text, not its address.
        page->runJavaScript("document.title = '';");
        EXPECT_TRUE(WaitFor([&] {
            return dialog.windowTitle() == "Untitled -- Message" + kProgramTitle;
        })) << dialog.windowTitle().toStdString();

        // A window the page opens is a child dialog; its own page closes it, and the
        // draft window stays.
        page->runJavaScript("window.child = window.open(location.href);");
        CDlgChildBrowser* child = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            child = dialog.findChild<CDlgChildBrowser*>();
            return child && child->isVisible() && child->windowTitle().startsWith("Quarterly");
        }));
        if (child) childTitle = child->windowTitle();
        page->runJavaScript("window.child.close();");
        childGoneAlone = WaitFor([&] { return !dialog.findChild<CDlgChildBrowser*>(); }, 10000) &&
                         dialog.isVisible();
        dialog.close();
    };
    EXPECT_EQ(Show(during), DraftWindowResult::Discarded);
    EXPECT_TRUE(draftAddress.contains("a=Open")) << draftAddress.toStdString();
    ASSERT_EQ(openedOutside.size(), 1u);
    EXPECT_EQ(openedOutside[0].toString(), "http://elsewhere.invalid/news");
    EXPECT_EQ(childTitle, "Quarterly report - Message" + kProgramTitle);
    EXPECT_TRUE(childGoneAlone);
    ExpectLogOrder({"\r\nStart OnNewWindow2 - Main ", "\r\nEnd OnNewWindow2 - Main "});
}

}  // namespace
