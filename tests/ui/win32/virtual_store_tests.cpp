// A copy that Windows keeps for the game: file virtualisation gives a
// program without administrator rights that writes into Program Files its
// own copy under the user's %LOCALAPPDATA%\VirtualStore, and that program
// reads the copy from then on. Here the game's folder lies under Program
// Files, which the user that Wine runs as may write, and its copy in the test
// user's own profile, as Windows would have made it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace window_cases;

std::optional<std::filesystem::path> KnownFolder(int id) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::nullopt;
    return std::filesystem::path(path);
}

// A folder made with every missing folder above it, all removed again at the
// end with what was put in them.
class MadeFolder {
  public:
    explicit MadeFolder(const std::filesystem::path& folder) : path_(folder) {
        for (std::filesystem::path up = folder; !std::filesystem::exists(up); up = up.parent_path())
            topmostMade_ = up;
        std::filesystem::create_directories(folder);
    }
    ~MadeFolder() {
        std::error_code ignored;
        if (!topmostMade_.empty()) std::filesystem::remove_all(topmostMade_, ignored);
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path topmostMade_;
};

// The lines x, y, z and AB=5 as stored.
constexpr std::string_view kCopyFile = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCA\r\n";
constexpr std::wstring_view kCopyText = L"x\r\ny\r\nz\r\nAB=5\r\n";

// After the Load, the window says which file it loaded and where the copy
// is, which programs without administrator rights may read instead; Yes
// loads the copy. Neither file changes. Each case in a fresh program.
TEST(VirtualStoreTest, AfterTheLoadTheWindowSaysWhereTheCopyIsAndYesLoadsIt) {
    const std::optional<std::filesystem::path> programFiles = KnownFolder(CSIDL_PROGRAM_FILESX86);
    const std::optional<std::filesystem::path> localAppData = KnownFolder(CSIDL_LOCAL_APPDATA);
    ASSERT_TRUE(programFiles && localAppData) << "the system names no such folders";
    std::optional<TestFolder> game;
    try {
        game.emplace(*programFiles);
    } catch (const std::exception& error) {
        GTEST_SKIP() << "the test needs a game folder under " << PathText(*programFiles)
                     << ", which only an administrator may make on Windows; Wine lets its own "
                        "user: "
                     << error.what();
    }
    const std::filesystem::path file = game->Write("system.cfg", kStoredFile);
    // The copy's place: the file's path less its drive, under VirtualStore.
    const MadeFolder kept(*localAppData / "VirtualStore" / file.parent_path().relative_path());
    const std::filesystem::path copy = kept.path() / "system.cfg";
    game->Write(copy, kCopyFile);  // an absolute path, outside the game's folder
    const std::wstring question = L"Loaded: " + file.wstring() +
                                  L"\r\nWindows keeps a copy of this file for programs without "
                                  L"administrator rights, which may read the copy instead:\r\n" +
                                  copy.wstring() + L"\r\nLoad the copy?";

    struct Case {
        const char* name;
        Answer answer;
        bool copyLoaded;
    };
    const Case cases[] = {
        {"Yes", L"Yes", true},
        {"No", L"No", false},
        {"Escape gives No", Dismissal::Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSession editor;
        editor.answers = {c.answer};
        ASSERT_NO_FATAL_FAILURE(LoadThroughTheDialog(editor, file));

        ASSERT_EQ(editor.Questions(), std::vector<std::wstring>{question})
            << Joined(editor.BoxTexts());
        const SeenBox& shown = editor.boxes.front();
        EXPECT_EQ(shown.title, kTitle);
        EXPECT_EQ(shown.buttons, (std::vector<std::wstring>{L"Yes", L"No"}));
        EXPECT_EQ(shown.defaultButton, L"No");
        EXPECT_TRUE(shown.hasIcon);
        EXPECT_TRUE(editor.Notices().empty()) << Joined(editor.BoxTexts());
        EXPECT_EQ(editor.EditorText(), c.copyLoaded ? kCopyText : WithCrLf(kStoredText));
        EXPECT_TRUE(IsWindowEnabled(editor.save));
        EXPECT_EQ(TestFolder::Read(file), kStoredFile);
        EXPECT_EQ(TestFolder::Read(copy), kCopyFile);
    }
}

}  // namespace
