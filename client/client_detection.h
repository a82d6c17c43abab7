// Is a window of the game client open?
//
// The client is recognised by its window title alone: any top-level window
// whose title contains "AION Client", in any ASCII case, counts. Every call
// walks the desktop's windows afresh; nothing is remembered between calls.
#pragma once

#ifdef _WIN32
// HWND as <windows.h> declares it, without pulling that header into every
// file that asks whether the game runs.
struct HWND__;
using ClientWindowHandle = HWND__*;
#else
#include <cstdint>
// An X11 window id (xcb_window_t); 0 is no window.
using ClientWindowHandle = std::uint32_t;
#endif

// The top-level window highest in the stacking order whose title names the
// game client, or the null handle when there is none. Never fails: a desktop
// that cannot be asked (no X display) has no client window.
ClientWindowHandle FindClientWindow();

// True exactly when FindClientWindow finds a window.
bool IsClientRunning();
