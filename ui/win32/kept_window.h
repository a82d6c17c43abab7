// The window's size and place and the editor's font size, kept from one run
// for the next in %APPDATA%\syscfg-editor\window.ini. A first start finds
// nothing kept, and the window opens at its described size, centred.
#pragma once

#include <windows.h>

#include <optional>

struct KeptWindow {
    // The window's place when neither maximized nor minimized, in pixels of
    // a monitor of `dpi` dots per inch; nothing when none is kept.
    std::optional<RECT> place;
    int dpi = 96;
    bool maximized = false;
    // In points; 0 when none is kept.
    int fontPoints = 0;
};

KeptWindow ReadKeptWindow();
// Failures are ignored: the next start then opens as at the first.
void WriteKeptWindow(const KeptWindow& kept);
