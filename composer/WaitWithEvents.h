#pragma once

class CEvent;

// Waits for `event` while the calling thread keeps handling its Qt events. The GUI
// thread waits this way for the worker: a worker's question is shown by the GUI thread
// while the worker blocks, so a plain wait there would never end.
void WaitWithEvents(CEvent& event);
