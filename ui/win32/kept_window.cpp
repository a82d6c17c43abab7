/*
 * Reads and writes the kept window state as numbers in the window section of an INI file in the
 * user's APPDATA folder, through the system's private-profile functions. A missing value falls
 * back to the KeptWindow default, and a place is kept only when it has a positive width and height
 * and the kept dpi is positive.
 */
#include "ui/win32/kept_window.h"

#include <string>

namespace {

constexpr wchar_t kSection[] = L"window";

// The file, in the user's roaming application data folder; empty where the
// system names none.
std::wstring KeptFile() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    // A result of 0 means the variable is unset; a result of MAX_PATH or more is the size the
    // value would need, so it did not fit.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder) + L"\\syscfg-editor";
}

int ReadNumber(const std::wstring& file, const wchar_t* key, int otherwise) {
    return static_cast<int>(GetPrivateProfileIntW(kSection, key, otherwise, file.c_str()));
}

void WriteNumber(const std::wstring& file, const wchar_t* key, long value) {
    WritePrivateProfileStringW(kSection, key, std::to_wstring(value).c_str(), file.c_str());
}

}  // namespace

KeptWindow ReadKeptWindow() {
    KeptWindow kept;
    const std::wstring folder = KeptFile();
    if (folder.empty()) return kept;
    const std::wstring file = folder + L"\\window.ini";
    kept.fontPoints = ReadNumber(file, L"fontPoints", 0);
    kept.dpi = ReadNumber(file, L"dpi", 96);
    kept.maximized = ReadNumber(file, L"maximized", 0) != 0;
    const RECT place{ReadNumber(file, L"left", 0), ReadNumber(file, L"top", 0),
                     ReadNumber(file, L"right", 0), ReadNumber(file, L"bottom", 0)};
    // When no place was ever written, all four read as 0, right is not greater than left, and the
    // place stays empty.
    if (place.right > place.left && place.bottom > place.top && kept.dpi > 0) kept.place = place;
    return kept;
}

void WriteKeptWindow(const KeptWindow& kept) {
    const std::wstring folder = KeptFile();
    if (folder.empty()) return;
    // The folder may exist already; if it cannot be made, the writes that follow fail and are
    // ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\window.ini";
    WriteNumber(file, L"fontPoints", kept.fontPoints);
    WriteNumber(file, L"dpi", kept.dpi);
    WriteNumber(file, L"maximized", kept.maximized ? 1 : 0);
    // Without a place, the four numbers already in the file are left as they were.
    if (!kept.place) return;
    WriteNumber(file, L"left", kept.place->left);
    WriteNumber(file, L"top", kept.place->top);
    WriteNumber(file, L"right", kept.place->right);
    WriteNumber(file, L"bottom", kept.place->bottom);
}
