// The walk over the top-level windows of the Windows desktop, from the top of
// the Z order down, as the window manager lists them at each step.
#include <windows.h>

#include <iterator>
#include <string>
#include <string_view>

#include "client/client_detection.h"
#include "client/title_match.h"

namespace {

// An empty title when the window has none or it cannot be read (the window is
// gone, or hangs): such a window never matches and the walk goes on past it.
std::u16string ReadWindowTitle(HWND window) {
    wchar_t buffer[kMaxTitleUnits + 1] = {};
    const int copied = GetWindowTextW(window, buffer, static_cast<int>(std::size(buffer)));
    // The buffer starts zero-filled and GetWindowTextW ends what it copies with
    // a null, so the view always stops within the buffer.
    std::wstring_view title(buffer);
    title = title.substr(0, copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return std::u16string(title.begin(), title.end());
}

}  // namespace

ClientWindowHandle FindClientWindow() {
    // A window closed while the walk stands on it has no next window: the walk
    // then ends with what it found so far, which is nothing.
    const HWND found = FindFirstClientWindow<HWND>(
        nullptr, [] { return FindWindowW(nullptr, nullptr); },
        [](HWND window) { return GetWindow(window, GW_HWNDNEXT); }, ReadWindowTitle);
    return ClientWindowHandle(reinterpret_cast<std::uintptr_t>(found));
}
