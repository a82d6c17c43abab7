// What the driver does as a person at the keyboard and the mouse does, and
// as the shell does when files are dropped.
#include <shlobj.h>

#include <algorithm>

#include "editor_session.h"
#include "window_lookup.h"

std::wstring EditorSession::ShownTip() const {
    HWND tip = FindTopWindow(process_.dwProcessId, L"tooltips_class32", nullptr);
    return tip != nullptr ? WindowText(tip) : std::wstring();
}

void EditorSession::Hover(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    // Onto the window from one pixel beside its middle, so that the window
    // sees the mouse move over it.
    SetCursorPos(middle.x - 1, middle.y);
    SetCursorPos(middle.x, middle.y);
}

void EditorSession::PressKey(WORD key, const std::vector<WORD>& modifiers) {
    std::vector<INPUT> inputs;
    const auto add = [&](WORD virtualKey, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (WORD modifier : modifiers) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        add(*modifier, KEYEVENTF_KEYUP);
    SetForegroundWindow(form);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void EditorSession::Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t unit : text) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = unit;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    }
    SetForegroundWindow(form);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool EditorSession::DropFiles(HWND window, const std::vector<std::wstring>& paths) {
    POINT point{20, 20};
    while (window != nullptr && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
        MapWindowPoints(window, GetParent(window), &point, 1);
        window = GetParent(window);
    }
    if (window == nullptr) return false;
    // The block of a drop as the shell makes it: a DROPFILES header, then the
    // names, each ended by a NUL, and one more NUL.
    DROPFILES header{};
    header.pFiles = sizeof header;
    header.pt = point;
    header.fWide = TRUE;
    std::wstring names;
    for (const std::wstring& path : paths) names += path + L'\0';
    names += L'\0';
    std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
    std::copy_n(reinterpret_cast<const char*>(&header), sizeof header, block.data());
    std::copy_n(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t),
                block.data() + sizeof header);
    // A drop's handle is global memory of the program that takes it: the
    // shell makes it there. A block at an address of that program's own
    // serves as such memory that does not move.
    void* remote = CopyIntoProgram(block.data(), block.size());
    return remote != nullptr &&
           PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

bool EditorSession::ChangeDpi(int dpi, const RECT& suggested) {
    // Posted, not sent: a message the system does not know to carry between
    // programs goes with its pointer as it is.
    void* remote = CopyIntoProgram(&suggested, sizeof suggested);
    return remote != nullptr && PostMessageW(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                             reinterpret_cast<LPARAM>(remote));
}

void* EditorSession::CopyIntoProgram(const void* data, std::size_t size) {
    void* remote =
        VirtualAllocEx(process_.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return nullptr;
    if (!WriteProcessMemory(process_.hProcess, remote, data, size, nullptr)) return nullptr;
    return remote;
}
