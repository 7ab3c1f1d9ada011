#pragma once

// True when a graphical session is there to show windows in (DISPLAY or WAYLAND_DISPLAY
// set and not empty). Without one the programs talk through the console.
bool HasDisplay();
