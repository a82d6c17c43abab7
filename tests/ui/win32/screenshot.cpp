/*
 * Photographs the X screen from a Windows program under Wine. TakeScreenshot turns Unix paths into
 * drive paths with Wine's kernel32 exports and writes a shell script that runs ImageMagick's
 * import, converts the picture to PNG and renames the PPM into place last. It starts the script
 * with /bin/sh, polls for the PPM, reads it into a Screenshot and deletes the PPM and the script,
 * keeping the PNG.
 */
#include "screenshot.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "window_lookup.h"

COLORREF Screenshot::Pixel(int x, int y) const {
    // Rows of width pixels, three bytes each: pixel (2, 1) in a picture 10 wide starts at byte (1
    // * 10 + 2) * 3 = 36.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
}

namespace {

// Wine's own bridges between its drive letters and the machine's paths.
using UnixNameOf = char* (*)(const wchar_t*);
using DosNameOf = wchar_t* (*)(const char*);

template <typename Function>
Function WineFunction(const char* name) {
    // Null when kernel32 has no such export, which TakeScreenshot takes to mean the program is not
    // under Wine.
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

std::wstring DosPathOf(const std::string& unixPath) {
    const auto dosNameOf = WineFunction<DosNameOf>("wine_get_dos_file_name");
    if (dosNameOf == nullptr) return {};
    wchar_t* name = dosNameOf(unixPath.c_str());
    if (name == nullptr) return {};
    std::wstring path = name;
    // The name comes on the process heap and is freed once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    // UTF-8 never needs more wide units than it has bytes; the string is cut to the count written,
    // or to empty when the conversion returns 0.
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    return wide;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A binary PPM (P6) with 255 as its largest value, as ImageMagick writes it.
std::optional<Screenshot> ReadPpm(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::string magic;
    int maximum = 0;
    Screenshot shot;
    file >> magic >> shot.width >> shot.height >> maximum;
    // Skips the one whitespace byte between the header and the pixels.
    file.get();
    if (!file || magic != "P6" || maximum != 255 || shot.width <= 0 || shot.height <= 0)
        return std::nullopt;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    file.read(reinterpret_cast<char*>(shot.rgb.data()),
              static_cast<std::streamsize>(shot.rgb.size()));
    if (!file) return std::nullopt;
    return shot;
}

}  // namespace

std::optional<Screenshot> TakeScreenshot(const std::string& pngPath, std::string& error) {
    if (WineFunction<UnixNameOf>("wine_get_unix_file_name") == nullptr) {
        error = "the screen can be photographed under Wine only";
        return std::nullopt;
    }
    // Without a '/', rfind gives npos and the whole path is taken as the folder.
    const std::string folder = pngPath.substr(0, pngPath.rfind('/'));
    const std::string ppmPath = pngPath + ".ppm";
    const std::string scriptPath = pngPath + ".sh";
    const std::wstring ppmDosPath = DosPathOf(ppmPath);
    const std::wstring scriptDosPath = DosPathOf(scriptPath);
    CreateDirectoryW(DosPathOf(folder).c_str(), nullptr);
    // A PPM left from an earlier run would end the wait at once with a stale picture.
    DeleteFileW(ppmDosPath.c_str());
    {
        // The photograph lands whole or not at all: the pixels for this
        // program to read appear last.
        std::ofstream script(std::filesystem::path(scriptDosPath), std::ios::binary);
        script << "import -window root -depth 8 ppm:" << ShellQuoted(ppmPath + ".part")
               << " && convert ppm:" << ShellQuoted(ppmPath + ".part") << ' '
               << ShellQuoted(pngPath) << " && mv " << ShellQuoted(ppmPath + ".part") << ' '
               << ShellQuoted(ppmPath) << '\n';
    }
    // Wine starts a program of the machine that it is given by its own path;
    // it gives no handle to wait on, so the finished file is the signal.
    std::wstring commandLine = L"/bin/sh \"" + FromUtf8(scriptPath) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = "cannot start /bin/sh to run ImageMagick's import";
        return std::nullopt;
    }
    // Nothing waits on the process, so both handles are closed at once.
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (!WaitUntil(
            [&] { return GetFileAttributesW(ppmDosPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
            std::chrono::seconds(30))) {
        error = "ImageMagick's import wrote no picture of the screen (is it installed?)";
        return std::nullopt;
    }
    std::optional<Screenshot> shot = ReadPpm(ppmDosPath);
    // The PNG stays for the person reading the results; the PPM and script go.
    DeleteFileW(ppmDosPath.c_str());
    DeleteFileW(scriptDosPath.c_str());
    if (!shot) error = "the picture of the screen cannot be read";
    return shot;
}
