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

namespace {

bool Overlap(const RECT& a, const RECT& b) {
    RECT common{};
    return IntersectRect(&common, &a, &b) != FALSE;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

RECT At(LONG left, LONG top, LONG width, LONG height) {
    return {left, top, left + width, top + height};
}

}  // namespace

void TFindDialog::MoveClearOf(const RECT& found, const RECT& window, const RECT& bar, int gap) {
    if (handle_ == nullptr) return;
    RECT dialog{};
    if (!GetWindowRect(handle_, &dialog) || !Overlap(dialog, found)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&found, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const LONG width = dialog.right - dialog.left;
    const LONG height = dialog.bottom - dialog.top;
    const LONG left = std::clamp(dialog.left, work.left, std::max(work.left, work.right - width));
    const auto clear = [&](const RECT& place) {
        return Inside(place, work) && !Overlap(place, found) && !Overlap(place, bar);
    };
    // Above the text, as Notepad has it, then below; then beside the window,
    // level with the text, on the side with room.
    const LONG besideTop =
        std::clamp(found.top - height / 2, work.top, std::max(work.top, work.bottom - height));
    const RECT places[] = {
        At(left, found.top - gap - height, width, height),
        At(left, found.bottom + gap, width, height),
        At(window.right + gap, besideTop, width, height),
        At(window.left - gap - width, besideTop, width, height),
    };
    for (const RECT& place : places) {
        if (!clear(place)) continue;
        SetWindowPos(handle_, nullptr, place.left, place.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A window that fills the work area leaves no place clear of both: the
    // text found comes first, on the side of it with more room.
    const LONG top = work.bottom - found.bottom > found.top - work.top ? found.bottom + gap
                                                                       : found.top - gap - height;
    SetWindowPos(handle_, nullptr, left,
                 std::clamp(top, work.top, std::max(work.top, work.bottom - height)), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
