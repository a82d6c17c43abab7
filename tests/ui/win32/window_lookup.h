// The windows of another program, looked at from outside with Win32 calls,
// and the patience that a program started under Wine needs.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// How often a condition is looked at again while it is waited for.
inline constexpr std::chrono::milliseconds kPollInterval{20};

// True once `condition` holds, false when `timeout` passed first.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

std::wstring WindowText(HWND window);
std::wstring ClassOf(HWND window);
// The place of `window` in the client area of `parent`.
RECT PlaceIn(HWND window, HWND parent);

// The first visible top-level window of the process, of the class (any when
// empty) and owned by `owner` (any when null), other than those in
// `passOver`; null when there is none.
HWND FindTopWindow(DWORD processId, const std::wstring& className, HWND owner,
                   const std::vector<HWND>& passOver = {});
std::vector<HWND> ChildrenOf(HWND parent);
// The first child of the class, with the text when one is given.
HWND FindChild(HWND parent, const std::wstring& className, const std::wstring& text = {});
