#pragma once

#include <QDialog>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

#include "composer/DraftWindow.h"

class CBuildOwaMail;
class CBrowserSession;
class CDlgChildBrowser;

// A page of the draft window or of a child dialog: it loads only what the session
// allows (anything else goes to the default browser), answers authentication and
// certificate questions through the session, and hands the windows it opens to
// `createWindow` (by default a new child browser dialog).
class CKpOwaPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `window`: the dialog showing the page (prompts sit over it). `bChild`: the page of
    // a child dialog (its log lines say so).
    CKpOwaPage(CBrowserSession* session, QWidget* window, QObject* parent, bool bChild);

    using WindowCreator = std::function<QWebEnginePage*()>;
    void SetWindowCreator(WindowCreator creator) { m_createWindow = std::move(creator); }
    // Whether any navigation of the main frame has been let through.
    bool HasLoadedAnything() const { return m_bAccepted; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    CBrowserSession* m_pSession;
    QPointer<QWidget> m_pWindow;
    WindowCreator m_createWindow;
    bool m_bChild;
    bool m_bAccepted = false;
};

// The view of the draft window, and of a child dialog.
class CHtmlViewMain : public QWebEngineView {
    Q_OBJECT
public:
    CHtmlViewMain(CBrowserSession* session, QWidget* window, QWidget* parent, bool bChild);
    CKpOwaPage* Page() const { return m_pPage; }

private:
    CKpOwaPage* m_pPage;
};

// The draft window: shows the draft in OWA's own compose page until OWA's Send closes it
// (the draft is sent) or the user does (the draft is deleted).
class CKpOwaBrowserDlg : public QDialog, public IDraftWindow {
    Q_OBJECT
public:
    explicit CKpOwaBrowserDlg(CBuildOwaMail& builder, QWidget* parent = nullptr);
    ~CKpOwaBrowserDlg() override;

    DraftWindowResult RunModal() override;

    // The address the draft opens at: OWA 2007/2010 `sDraftUrl`; otherwise the draft's
    // location, followed by "?Cmd=open" when a draft was made.
    static QString DraftAddress(const CBuildOwaMail& builder);
    // "<page title> - <program title>"; an empty page title gives "Untitled -- Message".
    static QString WindowTitle(const QString& pageTitle, bool fromLanguageFile);

    CHtmlViewMain* View() const { return m_pView; }
    CBrowserSession* Session() const { return m_pSession; }
    DraftWindowResult Result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    // Neither Enter (the default action) nor Escape closes the window.
    void accept() override {}
    void reject() override {}

private:
    void OpenDraft();
    void OnPageClosed();
    void OnTitleChanged();
    void Finish();

    CBuildOwaMail& m_builder;
    CBrowserSession* m_pSession;
    CHtmlViewMain* m_pView = nullptr;
    // The local page that opens the draft with window.open: only a window that a script
    // opened may be closed by the page's own script.
    CKpOwaPage* m_pBootstrap = nullptr;
    // Its view, never shown: the draft it opens is painted only if it has one.
    QWebEngineView* m_pBootstrapView = nullptr;
    DraftWindowResult m_result = DraftWindowResult::Discarded;
    bool m_bShown = false;
    bool m_bFinished = false;
};

// A window that a page opened. It appears when its first page has loaded, closes when
// its page closes it, and deletes itself.
class CDlgChildBrowser : public QDialog {
    Q_OBJECT
public:
    CDlgChildBrowser(CBrowserSession* session, QWidget* parent);
    CKpOwaPage* Page() const { return m_pView->Page(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnLoadFinished(bool ok);
    CHtmlViewMain* m_pView;
    bool m_bShown = false;
};
