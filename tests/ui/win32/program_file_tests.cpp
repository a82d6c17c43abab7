// The program file's resources, as Windows reads them before the program
// runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "editor_session.h"
#include "tests/support/program_texts.h"

namespace {

// The manifest decides the rights it starts with and the code page of
// system.cfg.
TEST(ProgramFileTest, CarriesItsIconManifestAndVersion) {
    HMODULE program = LoadLibraryExW(EditorProgramPath().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    const auto resource = [&](const wchar_t* name, const wchar_t* type) {
        HRSRC found = FindResourceW(program, name, type);
        if (found == nullptr) return std::string();
        const auto* data = static_cast<const char*>(LockResource(LoadResource(program, found)));
        return std::string(data, SizeofResource(program, found));
    };

    // One image of 64 × 64 pixels at 32 bits per pixel.
    const std::string iconGroup = resource(L"MAINICON", RT_GROUP_ICON);
    ASSERT_EQ(iconGroup.size(), 6u + 14u);
    EXPECT_EQ(iconGroup[4], 1) << "images";
    EXPECT_EQ(static_cast<unsigned char>(iconGroup[6]), 64u) << "width";
    EXPECT_EQ(static_cast<unsigned char>(iconGroup[7]), 64u) << "height";
    EXPECT_EQ(iconGroup[12], 32) << "bits per pixel";

    const std::string manifest = resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos)
        << "Windows 10 and 11 named as supported";
    EXPECT_EQ(manifest.find("<activeCodePage"), std::string::npos)
        << "the ANSI code page stays the system's";

    const std::string version = resource(MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_GE(version.size(), 40 + sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed{};
    std::copy_n(version.data() + 40, sizeof fixed, reinterpret_cast<char*>(&fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // The project's version, its major number in the high word.
    const std::string project(program_texts::kVersion);
    const std::size_t dot = project.find('.');
    const auto major = static_cast<WORD>(std::stoi(project.substr(0, dot)));
    const auto minor = static_cast<WORD>(std::stoi(project.substr(dot + 1)));
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(minor, major)) << "version " << project;
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    FreeLibrary(program);
}

// The program scales its window itself: the system reads from its manifest
// that it is aware of each monitor's dots per inch, in the words of each
// system from Vista on.
TEST(ProgramFileTest, DeclaresItselfAwareOfEachMonitorsDpi) {
    ACTCTXW description{};
    description.cbSize = sizeof description;
    description.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    const std::wstring program = EditorProgramPath();
    description.lpSource = program.c_str();
    description.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE context = CreateActCtxW(&description);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest cannot be read";
    const auto setting = [&](const wchar_t* space, const wchar_t* name) {
        wchar_t value[64] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context, space, name, value, 64, &written))
            return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor")
        << "Windows 10 1703 and later";
    EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
              L"true/pm")
        << "per monitor on Windows 8.1, aware of the screen's resolution before";
    ReleaseActCtx(context);
}

}  // namespace
