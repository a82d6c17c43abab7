/*
 * Gives programs started from now on a chosen LogPixels for the life of a ScreenDpi, then puts
 * back the earlier DWORD or removes the value; RunsUnderWine checks for Wine's export in ntdll.
 */
#include "screen_dpi.h"

namespace {

const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
const wchar_t kLogPixels[] = L"LogPixels";

}  // namespace

bool RunsUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

ScreenDpi::ScreenDpi(DWORD dpi) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
        // A failed open leaves key_ null, so set() stays false and the destructor touches nothing.
        key_ = nullptr;
        return;
    }
    DWORD old = 0;
    DWORD size = sizeof old;
    DWORD type = 0;
    // Only a DWORD is remembered; otherwise old_ stays empty and the destructor deletes the value.
    if (RegQueryValueExW(key_, kLogPixels, nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
        old_ = old;
    set_ = RegSetValueExW(key_, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                          sizeof dpi) == ERROR_SUCCESS;
}

ScreenDpi::~ScreenDpi() {
    if (key_ == nullptr) return;
    if (old_) {
        RegSetValueExW(key_, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*old_),
                       sizeof *old_);
    } else {
        RegDeleteValueW(key_, kLogPixels);
    }
    RegCloseKey(key_);
}
