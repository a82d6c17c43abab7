// Is a window of the game client open?
//
// The client is recognised by its window title alone: any top-level window
// whose title contains "AION Client", in any ASCII case, counts. Every call
// walks the desktop's windows afresh; nothing is remembered between calls.
#pragma once

#include <cstdint>

// A top-level window as its window system names it (an HWND on Windows, an
// X11 window id elsewhere), kept as a number, so that no header of a window
// system is needed to ask whether the game runs. The default is no window.
class ClientWindowHandle {
  public:
    constexpr ClientWindowHandle() = default;
    constexpr explicit ClientWindowHandle(std::uintptr_t id) : id_(id) {}

    constexpr std::uintptr_t id() const { return id_; }
    constexpr explicit operator bool() const { return id_ != 0; }
    friend constexpr bool operator==(ClientWindowHandle, ClientWindowHandle) = default;

  private:
    std::uintptr_t id_ = 0;
};

// The top-level window highest in the stacking order whose title names the
// game client, or the null handle when there is none. Never fails: a desktop
// that cannot be asked (no X display) has no client window.
ClientWindowHandle FindClientWindow();

// True exactly when FindClientWindow finds a window.
bool IsClientRunning();
