#include "ui/win32/find_dialog.h"

#include <algorithm>

#include "ui/win32/win32_settings.h"

bool TFindDialog::Execute(HWND owner) {
    if (handle_ != nullptr) {
        SetActiveWindow(handle_);
        return true;
    }
    const std::wstring text = ToWide(FindWhat);
    const std::size_t kept = std::min(text.size(), std::size(buffer_) - 1);
    std::copy_n(text.begin(), kept, buffer_);
    buffer_[kept] = L'\0';
    request_ = FINDREPLACEW{};
    request_.lStructSize = sizeof request_;
    request_.hwndOwner = owner;
    // The search ignores case and runs down, wrapping after a miss, as the
    // game reads its keys in any case: the dialog offers no other way.
    request_.Flags = FR_DOWN | FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD;
    request_.lpstrFindWhat = buffer_;
    request_.wFindWhatLen = static_cast<WORD>(std::size(buffer_) * sizeof(wchar_t));
    handle_ = FindTextW(&request_);
    return handle_ != nullptr;
}

bool TFindDialog::TakesMessage(MSG& message) {
    return handle_ != nullptr && IsDialogMessageW(handle_, &message) != FALSE;
}

void TFindDialog::MoveClearOf(const RECT& found, int gap) {
    if (handle_ == nullptr) return;
    RECT dialog{};
    RECT covered{};
    if (!GetWindowRect(handle_, &dialog) || !IntersectRect(&covered, &dialog, &found)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&found, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const LONG width = dialog.right - dialog.left;
    const LONG height = dialog.bottom - dialog.top;
    const LONG above = found.top - gap - height;
    const LONG below = found.bottom + gap;
    LONG top = above;
    if (above < work.top) {
        // Below, or where neither side has room, on the side that has more.
        top = below + height <= work.bottom || work.bottom - found.bottom > found.top - work.top
                  ? below
                  : above;
    }
    top = std::clamp(top, work.top, std::max(work.top, work.bottom - height));
    const LONG left = std::clamp(dialog.left, work.left, std::max(work.left, work.right - width));
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT TFindDialog::Message() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

TFindDialog::Request TFindDialog::Take(LPARAM lParam) {
    const auto& request = *reinterpret_cast<const FINDREPLACEW*>(lParam);
    if ((request.Flags & FR_DIALOGTERM) != 0) {
        handle_ = nullptr;
        return Request::kClosed;
    }
    if ((request.Flags & FR_FINDNEXT) == 0) return Request::kNone;
    const std::wstring_view text(request.lpstrFindWhat);
    FindWhat.assign(text.begin(), text.end());
    return Request::kFindNext;
}
