/*
 * Finds windows of another process from outside. FindTopWindow walks the top-level windows through
 * a filter callback, while ChildrenOf and FindChild walk everything below a window. WindowText,
 * ClassOf and PlaceIn read what a found window shows. WaitUntil polls a condition until it holds
 * or time runs out.
 */
#include "window_lookup.h"

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The filter of one search, reaching the callback through LPARAM; an empty class name, a null
// owner or a null passOver skips that test, and found stays null until a window passes every test.
struct ProcessWindows {
    DWORD processId;
    HWND found = nullptr;
    std::wstring className;
    HWND owner = nullptr;
    const std::vector<HWND>* passOver = nullptr;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<ProcessWindows*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search.processId || !IsWindowVisible(window)) return TRUE;
    if (!search.className.empty() && ClassOf(window) != search.className) return TRUE;
    if (search.owner != nullptr && GetWindow(window, GW_OWNER) != search.owner) return TRUE;
    if (search.passOver != nullptr && std::find(search.passOver->begin(), search.passOver->end(),
                                                window) != search.passOver->end())
        return TRUE;
    search.found = window;
    // FALSE ends the enumeration, so the first window passing all tests is the one kept.
    return FALSE;
}

}  // namespace

HWND FindTopWindow(DWORD processId, const std::wstring& className, HWND owner,
                   const std::vector<HWND>& passOver) {
    ProcessWindows search{processId, nullptr, className, owner, &passOver};
    EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    // EnumChildWindows also lists children of children, so FindChild looks at the whole tree below
    // parent.
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND FindChild(HWND parent, const std::wstring& className, const std::wstring& text) {
    for (HWND child : ChildrenOf(parent)) {
        if (ClassOf(child) == className && (text.empty() || WindowText(child) == text))
            return child;
    }
    return nullptr;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is looked at before the deadline is, so it gets at least one look even with a
    // zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT reaches into other processes; GetWindowTextW would not for
    // their controls.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // One more unit for the terminator that WM_GETTEXT writes; the count it returns leaves the
    // terminator out, so the resize drops it.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

RECT PlaceIn(HWND window, HWND parent) {
    RECT place{};
    GetWindowRect(window, &place);
    // The RECT's two corners are taken as two POINTs and moved from screen coordinates into the
    // parent's client area: a window at screen (100, 150) under a client area starting at (100,
    // 123) gets top 27.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}
