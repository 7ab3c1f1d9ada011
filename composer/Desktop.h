#pragma once

// The desktop share of kpcompose (the progress dialog and the draft window), held by the
// desktop module. InstallDesktopWindows() puts them in place of the console's progress
// line and printed draft address; it needs a QApplication. RemoveDesktopWindows() undoes
// it before the application goes.
void InstallDesktopWindows();
void RemoveDesktopWindows();
