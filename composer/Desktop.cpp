/*
 * Registers the desktop's progress dialog and draft-window maker as the runner and factory in use,
 * and clears both again with empty functions.
 */
#include "composer/Desktop.h"

#include <QDialog>

#include "composer/DlgProgress.h"
#include "composer/DraftWindow.h"
#include "composer/KpOwaBrowserDlg.h"
#include "composer/MailWorker.h"
#include "composer/PreBuildMail.h"

namespace {

// A desktop run: the worker starts, the dialog runs until the worker's code 14 (OK) or
// the user's Cancel.
bool RunProgressDialog(const ProgressDialogRun& run) {
    CDlgProgress dialog;
    dialog.SetBuilder(run.builder);
    dialog.SetProgressHandle(run.handle);
    dialog.SetWorkerFinished(run.workerFinished);
    // The dialog holds the builder, handle and finish callback before the worker starts, and only
    // an Accepted exit counts as success.
    run.startWorker();
    return dialog.exec() == QDialog::Accepted;
}

std::unique_ptr<IDraftWindow> MakeDraftWindow(IMailWorker& worker) {
    CBuildOwaMail* builder = worker.MailBuilder();
    // No builder means no draft window.
    if (!builder) return nullptr;
    return std::make_unique<CKpOwaBrowserDlg>(*builder);
}

}  // namespace

void InstallDesktopWindows() {
    SetProgressDialogRunner(RunProgressDialog);
    SetDraftWindowFactory(MakeDraftWindow);
}

void RemoveDesktopWindows() {
    SetProgressDialogRunner({});
    SetDraftWindowFactory({});
}
