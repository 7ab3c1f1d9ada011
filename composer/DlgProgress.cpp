/*
 * Implements the progress dialog. Workers call PostProgress from any thread, which posts one event
 * per code. customEvent then handles each code on the dialog's thread and passes it to
 * CProgressState, whose Change flags say which widgets to refresh or whether to close. Setup waits
 * for the first show, which attaches the dialog to the progress handle. Deactivate detaches it on
 * done, on reject and on destruction. Cancel goes through reject, which deletes a created draft on
 * a side thread while events keep being handled.
 */
#include "composer/DlgProgress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "common/Log.h"
#include "composer/BringToFront.h"
#include "composer/WaitWithEvents.h"
#include "platform/Event.h"

namespace {

constexpr int kTextAppTitle = 33;
constexpr int kTextCancel = 144;

// WM_UPLOAD_PROGRESS, carried to the dialog's thread.
class CUploadProgressEvent : public QEvent {
public:
    // customEvent tells these events apart by this type and passes any other custom event on to
    // QDialog.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 230);

    // The text is held by value, so the event owns its data after the posting thread has moved on.
    CUploadProgressEvent(int code, std::int64_t param, QString text)
        : QEvent(kType), nCode(code), nParam(param), sText(std::move(text)) {}

    const int nCode;
    const std::int64_t nParam;
    const QString sText;
};

}  // namespace

CDlgProgress::CDlgProgress(QWidget* parent)
    : QDialog(parent),
      m_pLabel(new QLabel(this)),
      m_pBar(new QProgressBar(this)),
      m_pFigures(new QLabel(this)),
      m_pCancel(new QPushButton(this)) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    m_pBar->setTextVisible(false);
    m_pFigures->setAlignment(Qt::AlignCenter);
    m_pCancel->setDefault(true);
    // Cancel goes through the overridden reject, the same path Escape takes.
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgProgress::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pFigures, 1);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 20, 32, 16);
    layout->addWidget(m_pLabel);
    layout->addWidget(m_pBar);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setFixedWidth(370);
}

CDlgProgress::~CDlgProgress() { Deactivate(); }

void CDlgProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show initialises and attaches; showing the dialog again does not repeat it.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
}

void CDlgProgress::OnInitDialog() {
    m_pBar->setRange(CProgressState::kRangeMin, CProgressState::kRangeMax);
    m_pBar->setValue(m_state.Position());
    setWindowTitle(LoadText(kTextAppTitle));
    m_pLabel->setText(m_state.Label());
    m_pCancel->setText(LoadText(kTextCancel));

    m_bActive = true;
    if (m_pHandle) m_pHandle->Attach(this);
    BringToFront(this);
    // Attached first, asked second: a worker that finishes from here on finds the window.
    if (m_workerFinished && m_workerFinished()) PostProgress(kProgressWorkerDone, 0, {});
}

void CDlgProgress::PostProgress(int code, std::int64_t param, const QString& text) {
    // Qt takes ownership of the posted event and deletes it after delivery.
    QCoreApplication::postEvent(this, new CUploadProgressEvent(code, param, text));
}

void CDlgProgress::customEvent(QEvent* event) {
    if (event->type() != CUploadProgressEvent::kType) return QDialog::customEvent(event);
    const auto* progress = static_cast<CUploadProgressEvent*>(event);
    OnUploadProgress(progress->nCode, progress->nParam, progress->sText);
}

void CDlgProgress::OnUploadProgress(int code, std::int64_t param, const QString& text) {
    const CProgressState::Change change = m_state.Handle(code, param, text);
    // A close that arrives while the dialog is inactive (not yet shown or already closed) is
    // dropped. The worker-finished check in OnInitDialog covers the not-yet-shown case.
    if (change.bClose) {
        // A cancel under way decides how the dialog ends.
        if (m_bActive && !m_bCancelling) accept();
        return;
    }
    if (change.bBar) m_pBar->setValue(m_state.Position());
    if (change.bLabel) m_pLabel->setText(m_state.Label());
    if (change.bFigures) m_pFigures->setText(m_state.Figures());
}

void CDlgProgress::reject() {
    // WaitWithEvents keeps handling events during the deletion, so a second Cancel or Escape could
    // re-enter here; this flag makes it return.
    if (m_bCancelling) return;
    m_bCancelling = true;
    m_pCancel->setEnabled(false);
    DeleteCreatedDraft();
    // With m_bActive cleared, a close code handled during the rest of the cancel does not call
    // accept().
    Deactivate();
    QDialog::reject();
    m_bCancelling = false;
}

// The deletion takes the builder's second request path, which the worker's cancel does
// not stop. It runs beside the dialog's thread, which meanwhile keeps handling events:
// the worker may be waiting on it for an answer to a question.
void CDlgProgress::DeleteCreatedDraft() {
    // Nothing to delete when there is no builder or the build has not made a draft yet.
    if (!m_pBuilder || !m_pBuilder->bDraftCreated) return;
    WriteLog(QStringLiteral("Deleting the draft before cancelling"), "CDlgProgress::OnCancel");
    CEvent deleted;
    CBuildOwaMail* builder = m_pBuilder;
    // `deleted` lives on this stack frame; joining the thread before returning keeps it alive
    // while the thread still uses it.
    std::thread deletion([builder, &deleted] {
        builder->DeleteNewMail(false);
        deleted.Set();
    });
    WaitWithEvents(deleted);
    deletion.join();
}

// Both accept() and reject() end here, so every way of closing detaches from the handle.
void CDlgProgress::done(int result) {
    Deactivate();
    QDialog::done(result);
}

void CDlgProgress::Deactivate() {
    m_bActive = false;
    if (m_pHandle) m_pHandle->Detach();
}
