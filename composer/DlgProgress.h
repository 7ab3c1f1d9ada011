#pragma once

#include <QDialog>
#include <functional>

#include "common/ProgressHandle.h"
#include "composer/ProgressState.h"

class CBuildOwaMail;
class QLabel;
class QProgressBar;
class QPushButton;

// The modal progress dialog of a mail build: a label saying what is being done, a bar,
// the upload figures and Cancel. The worker reaches it only through its progress handle,
// to which the dialog is attached from its initialisation until it closes; codes arrive
// on the worker's thread and are handled on the dialog's. The worker's code 14 closes it
// with OK. Cancel first deletes a draft the build has already made, then closes it with
// Cancel; stopping the worker is up to whoever ran the dialog.
class CDlgProgress : public QDialog, public IProgressReceiver {
    Q_OBJECT
public:
    explicit CDlgProgress(QWidget* parent = nullptr);
    ~CDlgProgress() override;

    // The build whose draft Cancel deletes; may be null.
    void SetBuilder(CBuildOwaMail* builder) { m_pBuilder = builder; }
    // The handle the worker posts through; attached while the dialog is active.
    void SetProgressHandle(CProgressHandle* handle) { m_pHandle = handle; }
    // Tells whether the worker has already finished. A worker that ends before the
    // dialog is shown finds no window to tell; the dialog asks this once it is attached.
    void SetWorkerFinished(std::function<bool()> finished) {
        m_workerFinished = std::move(finished);
    }

    // Any thread.
    void PostProgress(int code, std::int64_t param, const QString& text) override;

    bool IsActive() const { return m_bActive; }
    QProgressBar* Bar() const { return m_pBar; }
    QLabel* Label() const { return m_pLabel; }
    QLabel* Figures() const { return m_pFigures; }
    QPushButton* CancelButton() const { return m_pCancel; }

public slots:
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();
    void OnUploadProgress(int code, std::int64_t param, const QString& text);
    void DeleteCreatedDraft();
    void Deactivate();

    QLabel* m_pLabel;
    QProgressBar* m_pBar;
    QLabel* m_pFigures;
    QPushButton* m_pCancel;

    CProgressState m_state;
    CBuildOwaMail* m_pBuilder = nullptr;
    CProgressHandle* m_pHandle = nullptr;
    std::function<bool()> m_workerFinished;
    bool m_bInitialised = false;
    bool m_bActive = false;
    bool m_bCancelling = false;
};
