#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

#include "test_environment.h"
#include "test_files.h"

namespace {

// The "\\?\" form lets a path longer than MAX_PATH through, for the cases
// that make such paths on purpose.
std::wstring LongPathForm(const std::filesystem::path& path) {
    std::wstring wide = path.wstring();
    if (wide.size() >= MAX_PATH && wide.rfind(L"\\\\", 0) != 0) wide = L"\\\\?\\" + wide;
    return wide;
}

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path) {
    const DWORD error = GetLastError();
    return std::runtime_error(what + " " + PathText(path) + " (error " + std::to_string(error) +
                              ")");
}

// Clears the attributes of everything first: a read-only file or folder that
// a case leaves behind is removed all the same.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (folder && !link) {
                RemoveTree(child);
            } else if (folder) {
                RemoveDirectoryW(child.c_str());
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

TestFolder::TestFolder(const std::filesystem::path& parent) {
    // Seeded from the process as well: the tests run side by side, and
    // random_device has not always been random on MinGW.
    std::mt19937 random(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = parent / (L"syscfg-test-" + std::to_wstring(random() % 1000000));
        if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    }
    throw Failure("cannot make a folder in", parent);
}

TestFolder::~TestFolder() {
    RemoveTree(LongPathForm(path_));
}

HeldFile::HeldFile(const std::filesystem::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(LongPathForm(path).c_str(), GENERIC_READ,
                                                          0, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr))) {
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE)
        throw Failure("cannot hold", path);
}

HeldFile::~HeldFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

namespace {

std::wstring WideOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

}  // namespace

// Through the system's own calls, which are what the program reads (GetTempPathW
// takes TMP from there), not through the C library's copy of the environment.
void ScopedEnvironment::Remember(const std::string& name) {
    for (const auto& [saved, value] : saved_) {
        if (saved == name) return;
    }
    const std::wstring wideName = WideOf(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    std::optional<std::string> previous;
    if (size > 0) {
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
        const std::u8string utf8 = std::filesystem::path(value).u8string();
        previous.emplace(utf8.begin(), utf8.end());
    }
    saved_.emplace_back(name, std::move(previous));
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    SetEnvironmentVariableW(WideOf(name).c_str(), WideOf(value).c_str());
}

void ScopedEnvironment::Remove(const std::string& name) {
    Remember(name);
    SetEnvironmentVariableW(WideOf(name).c_str(), nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_)
        SetEnvironmentVariableW(WideOf(name).c_str(), value ? WideOf(*value).c_str() : nullptr);
}
