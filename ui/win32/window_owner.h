// The window classes of this program and the objects that their windows
// belong to. Each window of ours is passed its object as CreateWindowExW's
// last argument, and keeps it in its user data from WM_NCCREATE until
// WM_NCDESTROY.
#pragma once

#include <windows.h>

namespace window_owner {

// The window class of one of ours: its procedure and name, the arrow cursor,
// and nothing else until the caller adds it and registers the class.
inline WNDCLASSEXW WindowClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    return windowClass;
}

// The window's object for `message`, or null before WM_NCCREATE and after
// WM_NCDESTROY. The object's `handle_` is the window from WM_NCCREATE on, and
// null again once the window is gone.
template <typename Owner>
Owner* OwnerOf(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        owner->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        return owner;
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner != nullptr && message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        owner->handle_ = nullptr;
    }
    return owner;
}

}  // namespace window_owner
