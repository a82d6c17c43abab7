// A box is laid out for its text, in this program's own process: each of its
// lines shows whole inside the box, a long path that no space breaks included.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/message_boxes.h"

namespace {

using namespace std::chrono_literals;

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The box of this process's window thread that is up, once it is.
HWND BoxOf(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM found) {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(found) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Each text of the box that does not show whole: one that needs more room
// than its control has, or a control that reaches past the box.
std::vector<std::wstring> TextsCutOff(HWND box) {
    std::vector<std::wstring> cut;
    RECT inside{};
    GetClientRect(box, &inside);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (std::wstring(name) != L"Static" || (style & WS_VISIBLE) == 0 ||
            (style & SS_TYPEMASK) == SS_ICON)
            continue;
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), text.size())));
        if (text.empty()) continue;
        RECT room{};
        GetClientRect(child, &room);
        HDC dc = GetDC(child);
        const HGDIOBJ previous =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, room.right, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        if (needed.right > room.right || needed.bottom > room.bottom || place.left < 0 ||
            place.top < 0 || place.right > inside.right || place.bottom > inside.bottom)
            cut.push_back(text);
    }
    return cut;
}

TEST(BoxLayoutTest, EveryLineOfANoticeShowsWhole) {
    const std::u16string texts[] = {
        u"File saved",
        u"Fatal error, movefile failed or was cancelled\r\n"
        u"The request for administrator rights was refused at the prompt, so nothing was "
        u"changed.\r\nThe saved text is kept in "
        u"\"C:\\Users\\player\\AppData\\Local\\Temp\\syscfg-editor\\save-0123456789abcdef-"
        u"AbCdEf\\system.cfg\", ready to be copied over the file.",
    };
    const DWORD thread = GetCurrentThreadId();
    for (const std::u16string& text : texts) {
        std::optional<std::vector<std::wstring>> cut;
        std::optional<RECT> size;
        std::thread inspector([&] {
            HWND box = nullptr;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while ((box = BoxOf(thread)) == nullptr && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (box == nullptr) return;
            cut = TextsCutOff(box);
            RECT outer{};
            GetWindowRect(box, &outer);
            size = outer;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        ShowNoticeBox(text);
        inspector.join();
        ASSERT_TRUE(cut.has_value()) << "no box came up";
        for (const std::wstring& line : *cut) {
            ADD_FAILURE() << "cut off in a box of " << size->right - size->left << " x "
                          << size->bottom - size->top << " px: " << Narrow(line);
        }
    }
}

}  // namespace
