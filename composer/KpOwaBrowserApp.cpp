#include "composer/KpOwaBrowserApp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <cstdio>

#include "common/Language.h"
#include "common/Log.h"
#include "common/Policy.h"
#include "common/Settings.h"
#include "common/UserInterfacePort.h"
#include "composer/CmdLineParser.h"
#include "composer/DraftWindow.h"
#include "composer/ExitCodes.h"
#include "composer/LinkAttachments.h"
#include "composer/MailWorker.h"
#include "platform/Browser.h"

const char* const kComposerUsage =
    "Usage: kpcompose [-To <addresses>] [-Cc <addresses>] [-Bcc <addresses>]\n"
    "                 [-Subject <text>] [-Body <text>] [-Attach <file> [-Alias <name>]]...\n"
    "                 [-Silent]\n"
    "       kpcompose mailto:<addresses>?cc=<addresses>&subject=<text>&body=<text>\n"
    "                                   &attach=<file>\n"
    "Addresses are separated by \";\". Texts are percent-decoded: write %25 for \"%\" and\n"
    "%2B for \"+\" (in a switch value \"+\" is a blank; in a link it stays \"+\").\n"
    "Each value is the one argument after its switch.\n"
    "Files given with -Attach are deleted once the mail is sent or its draft shown.\n"
    "Files a link names (attach= or attachment=, a path or a file:// URI) are attached\n"
    "only once you confirm them, and are kept.\n"
    "Without arguments kpcompose opens the mailbox.\n";

namespace {

constexpr const char* kContext = "CKpOwaBrowserApp::InitInstance";
constexpr const char* kBannerStart = "\r\n***************Starting to run Tallowind Kitepost at ";
constexpr const char* kBannerEnd = "***************";
constexpr const char* kBannerTimeFormat = "dddd, MMMM dd, yyyy HH:mm:ss";

constexpr int kTextInvalidCommandLine = 6;
constexpr int kTextNotConfigured = 142;
constexpr int kTextFilesKept = 562;

QString Text(const char* text) { return QString::fromUtf8(text); }

void Log(const char* message) { WriteLog(Text(message), kContext); }
void Log(const QString& message) { WriteLog(message, kContext); }

// The string tables keep the printf markers of the original texts.
QString FormatText(QString format, const QString& value) {
    const qsizetype at = format.indexOf(QStringLiteral("%s"));
    if (at >= 0) format.replace(at, 2, value);
    return format;
}

void PrintLine(std::FILE* stream, const QString& text) {
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

CKpOwaBrowserApp::CKpOwaBrowserApp(QString commandLine, QStringList arguments, bool bHasDisplay)
    : m_sCommandLine(std::move(commandLine)),
      m_arguments(std::move(arguments)),
      m_bHasDisplay(bHasDisplay) {}

bool CKpOwaBrowserApp::InitInstance() {
    m_nExitCode = ComposerExit::Done;
    // The embedded browser needs no set-up here: Qt WebEngine shares the GUI
    // application's contexts, which the desktop module asks for before it builds the
    // application. No application display name is set: Qt would add it to every window
    // title, which already ends in the program's title.
    SelectLanguageFile();

    StartLogging();

    Log("Command line:");
    Log(m_sCommandLine);
    Log(QStringLiteral("\r\nCommand line = ") + m_sCommandLine);

    MailRequest request;
    if (!ParseCommandLine(request)) {
        ReportInvalidCommandLine();
        return false;
    }

    PolicyHelper().LoadPolicy();
    QString mailboxAddress;
    bool bChangeable = true;
    PolicyHelper().GetMailboxPolicy(mailboxAddress, bChangeable);
    const bool bUseUserMailbox = PolicyHelper().UsesUserMailbox();
    // Read even when there is no mail: an enforced policy writes its value into the
    // user's settings here.
    const MailWorkerOptions options = ReadMailOptions();

    if (!request.HasMail()) {
        OpenMailbox(bUseUserMailbox, mailboxAddress);
        return false;
    }
    RunMailRequest(request, options, bUseUserMailbox, mailboxAddress);
    return false;
}

MailWorkerOptions CKpOwaBrowserApp::ReadMailOptions() {
    MailWorkerOptions options;
    bool bChangeable = true;
    PolicyHelper().GetUseOWAFontPolicy(options.bUseOwaFont, bChangeable);
    PolicyHelper().GetInsertSignaturePolicy(options.bInsertSignature, bChangeable);
    PolicyHelper().GetInsertFileNamePolicy(options.bInsertFileName, bChangeable);
    bool bShowOptions = true;
    PolicyHelper().GetPagePolicies(options.bAllowSavedLogon, bShowOptions);
    return options;
}

void CKpOwaBrowserApp::StartLogging() {
    quint32 level = 0;
    if (!GetFileLoggingLevel(level) || level != 1) return;
    QString folder;
    if (!GetUserDataFolder(folder)) return;
    OpenLog(folder);
    const QString now =
        QLocale::c().toString(QDateTime::currentDateTime(), Text(kBannerTimeFormat));
    WriteLog(Text(kBannerStart) + now + Text(kBannerEnd));
}

bool CKpOwaBrowserApp::ParseCommandLine(MailRequest& request) {
    if (ParseCmdMailto(m_sCommandLine, request)) {
        Log("ParseCmdMailto() succeeded:");
        LogParsedRequest(request);
        return true;
    }
    Log("ParseCmdMailto() was failing. Probably not a mailto link. Try ParseCmdLine().");
    // The mailto parse may have left partial texts behind.
    request = MailRequest();
    if (!ParseCmdLine(m_arguments, request)) {
        Log("ParseCmdLine() was failing too.");
        return false;
    }
    Log("ParseCmdLine() succeeded:");
    LogParsedRequest(request);
    // Sending at once needs somebody to send to; otherwise the draft is shown.
    if (request.silent && request.to.isEmpty() && request.cc.isEmpty() && request.bcc.isEmpty())
        request.silent = 0;
    return true;
}

void CKpOwaBrowserApp::LogParsedRequest(const MailRequest& request) {
    Log("To:");
    Log(request.to);
    Log("Cc:");
    Log(request.cc);
    Log("Bcc:");
    Log(request.bcc);
    Log("Subject:");
    Log(request.subject);
    Log("Body:");
    Log(request.body);
    for (const QString& file : request.linkFiles) {
        Log("Link attachment:");
        Log(file);
    }
}

void CKpOwaBrowserApp::ReportInvalidCommandLine() {
    m_nExitCode = ComposerExit::InvalidCommandLine;
    ShowMessage(FormatText(LoadText(kTextInvalidCommandLine), m_sCommandLine),
                MessageBoxFlags::IconExclamation | MessageBoxFlags::Ok);
    if (!m_bHasDisplay) {
        std::fputs(kComposerUsage, stderr);
        std::fflush(stderr);
    }
}

void CKpOwaBrowserApp::RunMailRequest(const MailRequest& request, const MailWorkerOptions& options,
                                      bool bUseUserMailbox, const QString& mailboxAddress) {
    // The files a link names are the user's own: they join the mail once confirmed, and
    // stay out of the list of files deleted below.
    MailRequest mail = request;
    AttachConfirmedLinkFiles(request.linkFiles, mail.attachments);

    std::unique_ptr<IMailWorker> worker = CreateMailWorker();
    worker->SetRequest(mail, options);
    Send(*worker, mail, request.attachments, bUseUserMailbox, mailboxAddress);
    Log("After Send() returned.");

    // Files named by -Attach were handed over to kpcompose: they go once the mail has
    // reached somebody. After a failure or a cancel they are the user's again, and the
    // user is told where they are.
    const QStringList kept = m_bMailReached ? m_files.DeleteOpened() : m_files.ExistingPaths();
    if (!kept.isEmpty() && !m_bMailReached)
        ShowMessage(LoadText(kTextFilesKept) + u'\n' + kept.join(u'\n'),
                    MessageBoxFlags::IconInformation);
}

bool CKpOwaBrowserApp::Send(IMailWorker& worker, const MailRequest& request,
                            const CArrayAttachInfo& handedOver, bool bUseUserMailbox,
                            const QString& mailboxAddress) {
    WriteLog(QStringLiteral("\r\nTo = ") + request.to);
    WriteLog(QStringLiteral("\r\nCc= ") + request.cc);
    WriteLog(QStringLiteral("\r\nBcc = ") + request.bcc);
    WriteLog(QStringLiteral("\r\nSubject = ") + request.subject);
    WriteLog(QStringLiteral("\r\nBody = ") + request.body);
    for (int i = 0; i < request.attachments.GetSize(); ++i) {
        const CAttachInfo& attachment = request.attachments.GetAt(i);
        WriteLog(QStringLiteral("\r\nAttach = ") + attachment.path);
        WriteLog(QStringLiteral("\r\nAlias = ") + attachment.alias);
    }

    QString fileError;
    if (!m_files.Open(handedOver, fileError)) {
        Log(fileError);
        m_nExitCode = ComposerExit::Failed;
        ShowMessage(fileError, MessageBoxFlags::IconError);
        return false;
    }

    if (!worker.Startup(bUseUserMailbox, mailboxAddress)) {
        if (!worker.MailboxConfigured())
            m_nExitCode = ComposerExit::NotConfigured;
        else if (worker.ResultCode() == 1)
            m_nExitCode = ComposerExit::Cancelled;
        else
            m_nExitCode = ComposerExit::Failed;
        return false;
    }
    m_nExitCode = ComposerExit::Done;
    if (request.silent && worker.SentSilently()) {
        m_bMailReached = true;
        return true;
    }

    std::unique_ptr<IDraftWindow> window = CreateDraftWindow(worker, m_bHasDisplay);
    if (!window) {
        PrintLine(stdout, worker.DraftAddress());
        worker.MarkDraftShown();
        m_bMailReached = true;
        return false;
    }
    // The window reports when the draft is on screen: from then on the -Attach files have
    // reached the person and are deleted at the end, whatever the window's outcome.
    SetDraftShownHandler([&worker] { worker.MarkDraftShown(); });
    const DraftWindowResult result = window->RunModal();
    SetDraftShownHandler({});
    if (result == DraftWindowResult::Discarded) m_nExitCode = ComposerExit::Cancelled;
    m_bMailReached = result == DraftWindowResult::Sent || worker.DraftShown();
    return false;
}

void CKpOwaBrowserApp::OpenMailbox(bool bUseUserMailbox, const QString& mailboxAddress) {
    QString address = mailboxAddress;
    if (bUseUserMailbox) {
        address.clear();
        GetMailboxURL(address);
    }
    if (address.trimmed().isEmpty()) {
        m_nExitCode = ComposerExit::NotConfigured;
        ShowMessage(LoadText(kTextNotConfigured), MessageBoxFlags::IconError);
        return;
    }
    m_nExitCode = ComposerExit::Done;
    if (m_bHasDisplay && OpenInDefaultBrowser(address)) return;
    PrintLine(stdout, address);
}
