#pragma once

class QWidget;

// Raises `window` and makes it the active window. Every window of the program comes to
// the front through here, one at a time, so two windows appearing together (a prompt
// from the worker and the progress dialog) do not fight over the focus.
void BringToFront(QWidget* window);
