#include "composer/KpOwaBrowserDlg.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>

#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "common/Log.h"
#include "common/StringTable.h"
#include "composer/BringToFront.h"
#include "composer/BrowserSession.h"

namespace {

constexpr int kTextUntitled = 1;
constexpr int kTextAppTitle = 33;
constexpr const char* kOpenDraftCommand = "?Cmd=open";
constexpr const char* kEndBannerStart =
    "\r\n***************Completed running Tallowind Kitepost at ";
constexpr const char* kEndBannerEnd = "***************";
constexpr const char* kBannerTimeFormat = "dddd, MMMM dd, yyyy HH:mm:ss";

// The dialog resources' sizes in dialog units, at the 8-point font's 6 by 13 pixels per
// 4 by 8 units.
constexpr QSize kDraftWindowSize(413 * 6 / 4, 260 * 13 / 8);
constexpr QSize kChildWindowSize(371 * 6 / 4, 211 * 13 / 8);

void Log(const char* message) { WriteLog(QString::fromUtf8(message)); }

bool IsDialogKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
           event->key() == Qt::Key_Escape;
}

// Fills `widget` with `view`, edge to edge.
void FillWith(QWidget* widget, QWidget* view) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

// The page's own title: QWebEnginePage::title() gives the address for a page without
// one, which must read as an empty title here.
void ReadDocumentTitle(QWebEnginePage* page, QPointer<QWidget> window, bool fromLanguageFile) {
    page->runJavaScript(
        QStringLiteral("document.title"), [window, fromLanguageFile](const QVariant& title) {
            if (window)
                window->setWindowTitle(
                    CKpOwaBrowserDlg::WindowTitle(title.toString(), fromLanguageFile));
        });
}

}  // namespace

CKpOwaPage::CKpOwaPage(CBrowserSession* session, QWidget* window, QObject* parent, bool bChild)
    : QWebEnginePage(session->Profile(), parent),
      m_pSession(session),
      m_pWindow(window),
      m_bChild(bChild) {
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* authenticator) {
                if (!m_pSession->AnswerAuthentication(url, authenticator))
                    *authenticator = QAuthenticator();
            });
    connect(this, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) {
                m_pSession->DecideCertificate(error, m_pWindow);
            });
}

bool CKpOwaPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (m_pSession->IsAllowed(url)) {
        if (isMainFrame) m_bAccepted = true;
        return true;
    }
    // The engine gets no security updates: it shows only the mailbox's own hosts. A page
    // of any other host that the user or the page asks for opens in the default browser;
    // a frame of one inside the page is left out.
    if (isMainFrame || type == NavigationTypeLinkClicked) m_pSession->OpenOutside(url);
    return false;
}

QWebEnginePage* CKpOwaPage::createWindow(WebWindowType) {
    if (m_createWindow) return m_createWindow();
    const char* opener = m_bChild ? "Child " : "Main ";
    WriteLog(QStringLiteral("\r\nStart OnNewWindow2 - ") + QLatin1String(opener));
    // Every child belongs to the draft window, whichever page opened it: they all go
    // with it, before the profile their pages were made with.
    auto* child = new CDlgChildBrowser(m_pSession, m_pSession->OwnerWindow());
    WriteLog(QStringLiteral("\r\nEnd OnNewWindow2 - ") + QLatin1String(opener));
    return child->Page();
}

CHtmlViewMain::CHtmlViewMain(CBrowserSession* session, QWidget* window, QWidget* parent,
                             bool bChild)
    : QWebEngineView(parent), m_pPage(new CKpOwaPage(session, window, this, bChild)) {
    setPage(m_pPage);
}

CKpOwaBrowserDlg::CKpOwaBrowserDlg(CBuildOwaMail& builder, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_builder(builder),
      m_pSession(new CBrowserSession(builder, this)) {
    m_pSession->SetOwnerWindow(this);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("mail-message-new")));
    setWindowTitle(WindowTitle({}, false));
    setSizeGripEnabled(true);
    resize(kDraftWindowSize);
    m_pView = new CHtmlViewMain(m_pSession, this, this, false);
    FillWith(this, m_pView);
    CKpOwaPage* page = m_pView->Page();
    connect(page, &QWebEnginePage::windowCloseRequested, this, &CKpOwaBrowserDlg::OnPageClosed);
    connect(page, &QWebEnginePage::titleChanged, this, &CKpOwaBrowserDlg::OnTitleChanged);
    connect(page, &QWebEnginePage::loadFinished, this, &CKpOwaBrowserDlg::OnTitleChanged);
    OpenDraft();
}

CKpOwaBrowserDlg::~CKpOwaBrowserDlg() {
    // The pages go before the profile they were made with.
    qDeleteAll(findChildren<CDlgChildBrowser*>(Qt::FindDirectChildrenOnly));
    delete m_pBootstrapView;  // with its page
    delete m_pView;
    delete m_pSession;
}

QString CKpOwaBrowserDlg::DraftAddress(const CBuildOwaMail& builder) {
    if (builder.bIsE2007or2010) return builder.sDraftUrl;
    if (builder.bDraftCreated) return builder.sNewMailLocation + QLatin1String(kOpenDraftCommand);
    return builder.sNewMailLocation;
}

QString CKpOwaBrowserDlg::WindowTitle(const QString& pageTitle, bool fromLanguageFile) {
    QString title = pageTitle;
    if (title.isEmpty())
        title = fromLanguageFile ? LoadText(kTextUntitled) : LoadEnglishString(kTextUntitled);
    return title + QStringLiteral(" - ") + LoadText(kTextAppTitle);
}

void CKpOwaBrowserDlg::OpenDraft() {
    const QString address = DraftAddress(m_builder);
    if (address.isEmpty()) return;
    // The draft page is opened by a script of a local page, so that OWA's own
    // window.close() after Send reaches the window (the engine ignores it from a page
    // that no script opened).
    // The local page has a view of its own that is never shown: a page opened by a page
    // without any view gets its content but never paints it.
    m_pBootstrapView = new QWebEngineView();
    m_pBootstrap = new CKpOwaPage(m_pSession, this, m_pBootstrapView, false);
    m_pBootstrapView->setPage(m_pBootstrap);
    QPointer<CKpOwaPage> draftPage = m_pView->Page();
    m_pBootstrap->SetWindowCreator([draftPage]() -> QWebEnginePage* { return draftPage; });
    const QString script =
        QStringLiteral("window.open(%1, \"_blank\");")
            .arg(
                QString::fromUtf8(QJsonDocument(QJsonArray{address}).toJson(QJsonDocument::Compact))
                    .mid(1)
                    .chopped(1));
    m_pBootstrap->setHtml(QStringLiteral("<!DOCTYPE html><html><body><script>") + script +
                          QStringLiteral("</script></body></html>"));
}

DraftWindowResult CKpOwaBrowserDlg::RunModal() {
    exec();
    return m_result;
}

void CKpOwaBrowserDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_bShown) return;
    m_bShown = true;
    BringToFront(this);
    NotifyDraftShown();
}

void CKpOwaBrowserDlg::OnTitleChanged() { ReadDocumentTitle(m_pView->Page(), this, false); }

// OWA closed its page after Send: the mail is on its way and the draft is no more.
void CKpOwaBrowserDlg::OnPageClosed() {
    if (m_bFinished) return;
    Log("\r\nClose browser and sending.");
    m_result = DraftWindowResult::Sent;
    Finish();
}

// The user closed the window (close box, Alt+F4, the window manager): the draft goes.
void CKpOwaBrowserDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_bFinished) return;
    m_result = DraftWindowResult::Discarded;
    if (m_builder.bDraftCreated) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_builder.DeleteNewMail(true);
        QApplication::restoreOverrideCursor();
    }
    Finish();
}

void CKpOwaBrowserDlg::Finish() {
    m_bFinished = true;
    Log("\r\nEnter OnDestroy()");
    if (m_result == DraftWindowResult::Discarded) Log("This email is cancelled.");
    // The page must not go on (or be asked again) while the window goes.
    m_pView->Page()->triggerAction(QWebEnginePage::Stop);
    const QString now =
        QLocale::c().toString(QDateTime::currentDateTime(), QString::fromLatin1(kBannerTimeFormat));
    WriteLog(QString::fromLatin1(kEndBannerStart) + now + QString::fromLatin1(kEndBannerEnd));
    done(m_result == DraftWindowResult::Sent ? QDialog::Accepted : QDialog::Rejected);
}

void CKpOwaBrowserDlg::keyPressEvent(QKeyEvent* event) {
    if (IsDialogKey(event)) return;
    QDialog::keyPressEvent(event);
}

CDlgChildBrowser::CDlgChildBrowser(CBrowserSession* session, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_pView(new CHtmlViewMain(session, this, this, true)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("mail-message-new")));
    setWindowTitle(CKpOwaBrowserDlg::WindowTitle({}, true));
    resize(kChildWindowSize);
    FillWith(this, m_pView);
    CKpOwaPage* page = m_pView->Page();
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page, &QWebEnginePage::titleChanged, this,
            [this] { ReadDocumentTitle(m_pView->Page(), this, true); });
    connect(page, &QWebEnginePage::loadFinished, this, &CDlgChildBrowser::OnLoadFinished);
}

void CDlgChildBrowser::OnLoadFinished(bool) {
    // A page that only led outside (its address went to the default browser) leaves
    // nothing to show.
    if (!m_pView->Page()->HasLoadedAnything()) {
        close();
        return;
    }
    ReadDocumentTitle(m_pView->Page(), this, true);
    if (m_bShown) return;
    m_bShown = true;
    show();
    BringToFront(this);
}

void CDlgChildBrowser::keyPressEvent(QKeyEvent* event) {
    if (IsDialogKey(event)) return;
    QDialog::keyPressEvent(event);
}
