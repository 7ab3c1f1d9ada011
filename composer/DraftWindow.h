#pragma once

#include <functional>
#include <memory>

class IMailWorker;

// How the draft window ended: OWA closed it after the user pressed Send, or the user
// closed it and the draft was deleted.
enum class DraftWindowResult { Sent, Discarded };

// The window that shows a prepared draft, run modally by the composer's start-up.
class IDraftWindow {
public:
    virtual ~IDraftWindow() = default;
    virtual DraftWindowResult RunModal() = 0;
};

using DraftWindowFactory = std::function<std::unique_ptr<IDraftWindow>(IMailWorker&)>;

// The draft window for the worker's draft; null when no window can be shown (no
// display): the composer then prints the draft's address.
std::unique_ptr<IDraftWindow> CreateDraftWindow(IMailWorker& worker, bool bHasDisplay);
// The window CreateDraftWindow() makes when a display is there: the desktop module
// installs the real one (CKpOwaBrowserDlg), tests their own; empty: none.
void SetDraftWindowFactory(DraftWindowFactory factory);

// Called by the draft window when it first shows the draft to the user: from then on the
// person has seen the mail, attachments included.
void NotifyDraftShown();
// What NotifyDraftShown() runs; an empty handler runs nothing.
void SetDraftShownHandler(std::function<void()> handler);
