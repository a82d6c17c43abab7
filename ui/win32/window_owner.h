// The object of this program that a window belongs to. Each window class of
// ours passes its object as CreateWindowExW's last argument; the window keeps
// it in its user data from WM_NCCREATE until WM_NCDESTROY.
#pragma once

#include <windows.h>

namespace window_owner {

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
