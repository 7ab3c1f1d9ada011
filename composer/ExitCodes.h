#pragma once

// The exit codes of kpcompose, so scripts can tell what became of the mail.
namespace ComposerExit {
constexpr int Done = 0;                // draft shown, mail sent, or mailbox opened
constexpr int Cancelled = 1;           // the user cancelled, or closed the draft unsent
constexpr int InvalidCommandLine = 2;  // neither command-line form could be read
constexpr int Failed = 3;              // the mail could not be prepared or sent
constexpr int NotConfigured = 4;       // no mailbox address is set
}  // namespace ComposerExit
