#pragma once

// True when a graphical session is there to show windows in: WAYLAND_DISPLAY or DISPLAY
// set and, for a display on this machine, its socket there. A display that is gone (a
// closed session, an ssh login without forwarding that kept DISPLAY) counts as none.
// Without one the programs talk through the console.
bool HasDisplay();
