#include "ui/win32/status_line.h"

#include <algorithm>
#include <string>

#include "ui/win32/win32_settings.h"
#include "ui/window_shell.h"

namespace {

constexpr wchar_t kClassName[] = L"TStatusLine";
// The air at the ends of the line and between its two texts, at 96 dots per
// inch.
constexpr int kMargin = 4;
constexpr int kGap = 16;

}  // namespace

TStatusLine::~TStatusLine() {
    if (font_ != nullptr) DeleteObject(font_);
}

void TStatusLine::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = window_owner::WindowClass(instance, WindowProc, kClassName);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&windowClass);
}

void TStatusLine::Create(HWND parent) {
    handle_ = CreateWindowExW(
        0, kClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
}

void TStatusLine::SetDpi(int dpi) {
    dpi_ = dpi;
    HFONT font = CreateFontOf(window_settings::kEditorFont, dpi);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    InvalidateRect(handle_, nullptr, TRUE);
}

void TStatusLine::Show(const StatusLine& line) {
    if (line == shown_) return;
    shown_ = line;
    InvalidateRect(handle_, nullptr, TRUE);
}

// The state keeps its whole width at the right; the file takes what is left
// and loses folders from its middle first.
void TStatusLine::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(handle_, &paint);
    RECT client{};
    GetClientRect(handle_, &client);
    // A rule along the top sets the line off from the editor above it.
    RECT rule{client.left, client.top, client.right, client.top + 1};
    FillRect(dc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));

    const HGDIOBJ previous = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const int margin = ScaledToDpi(kMargin, dpi_);
    RECT text{client.left + margin, client.top + 1, client.right - margin, client.bottom};
    std::wstring state = ToWide(shown_.state);
    RECT stateBox = text;
    DrawTextW(dc, state.c_str(), static_cast<int>(state.size()), &stateBox,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int stateWidth = stateBox.right - stateBox.left;
    stateBox = text;
    DrawTextW(dc, state.c_str(), static_cast<int>(state.size()), &stateBox,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RECT fileBox = text;
    fileBox.right = std::max(fileBox.left, text.right - stateWidth - ScaledToDpi(kGap, dpi_));
    std::wstring file = ToWide(shown_.file);
    DrawTextW(dc, file.data(), static_cast<int>(file.size()), &fileBox,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    SelectObject(dc, previous);
    EndPaint(handle_, &paint);
}

LRESULT CALLBACK TStatusLine::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* line = window_owner::OwnerOf<TStatusLine>(window, message, lParam);
    if (line == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            RunGuarded([line] { line->Paint(); });
            return 0;
        case WM_SIZE:
            // The file's text is cut to the width.
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        // Its text is the whole line as it shows it.
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(line->shown_.Whole().size());
        case WM_GETTEXT: {
            if (wParam == 0) return 0;
            const std::u16string whole = line->shown_.Whole();
            const std::size_t copied = std::min<std::size_t>(whole.size(), wParam - 1);
            auto* buffer = reinterpret_cast<wchar_t*>(lParam);
            std::copy_n(whole.begin(), copied, buffer);
            buffer[copied] = L'\0';
            return static_cast<LRESULT>(copied);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
