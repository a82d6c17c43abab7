// The History dialog of the running program, on the real store of kept
// versions in a fresh %LOCALAPPDATA%: Ctrl+H opens it once a file is loaded,
// Open puts a version into the editor unsaved, and Save writes it and keeps
// what it replaced.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;

// The program's %LOCALAPPDATA%, where it keeps the versions, in the test's
// folder; set before the program starts, which takes it at its start.
class LocalAppData {
  public:
    explicit LocalAppData(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        wchar_t previous[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", previous, MAX_PATH);
        if (length > 0 && length < MAX_PATH) previous_ = previous;
        SetEnvironmentVariableW(L"LOCALAPPDATA", folder.wstring().c_str());
    }
    ~LocalAppData() {
        SetEnvironmentVariableW(L"LOCALAPPDATA", previous_ ? previous_->c_str() : nullptr);
    }
    LocalAppData(const LocalAppData&) = delete;
    LocalAppData& operator=(const LocalAppData&) = delete;

  private:
    std::optional<std::wstring> previous_;
};

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
        status = FindChild(editor.form, L"TStatusLine");
        ASSERT_NE(status, nullptr);
    }

    // Ctrl+H in the editor, and the dialog that comes up; null when none.
    HWND OpenHistory() {
        editor.PressKey('H', {VK_CONTROL});
        HWND dialog = nullptr;
        WaitUntil(
            [&] {
                dialog = FindTopWindow(GetProcessId(), L"#32770", editor.form);
                return dialog != nullptr && WindowText(dialog) == L"History";
            },
            10s);
        return dialog != nullptr && WindowText(dialog) == L"History" ? dialog : nullptr;
    }
    DWORD GetProcessId() const {
        DWORD id = 0;
        GetWindowThreadProcessId(editor.form, &id);
        return id;
    }
    static std::vector<std::wstring> Listed(HWND dialog) {
        HWND list = FindChild(dialog, L"ListBox");
        std::vector<std::wstring> listed;
        const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < count; ++row) {
            std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)),
                              L'\0');
            SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
            listed.push_back(text.substr(0, text.find(L"    ")));
        }
        return listed;
    }
    static std::wstring Difference(HWND dialog) { return WindowText(FindChild(dialog, L"Edit")); }
    // A key pressed in the dialog, as the keyboard does.
    void PressInDialog(HWND dialog, WORD key) {
        SetForegroundWindow(dialog);
        INPUT inputs[2]{};
        for (INPUT& input : inputs) {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        }
        inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, inputs, sizeof(INPUT));
    }
    bool Gone(HWND dialog) {
        return WaitUntil([&] { return IsWindow(dialog) == FALSE; }, 10s);
    }
    bool ShowsModified() {
        editor.WaitUntilHandled();
        return WindowText(status).find(L"Modified") != std::wstring::npos;
    }
    void SaveText(const std::wstring& text) {
        editor.SetEditorText(text);
        ASSERT_TRUE(editor.Click(editor.save)) << "Save did not end";
    }

    TestFolder folder;
    LocalAppData localAppData{folder.Path("local")};
    EditorSession editor;
    HWND status = nullptr;
};

TEST_F(HistoryTest, CtrlHOpensNothingBeforeAFileIsLoaded) {
    editor.PressKey('H', {VK_CONTROL});
    ASSERT_TRUE(editor.WaitUntilHandled());
    EXPECT_FALSE(editor.BoxShown());
    // Nor is it text: the editor would take Ctrl+H for a Backspace.
    EXPECT_EQ(editor.EditorText(), L"");
}

// The table through the window: save three times, list, open the second
// version, save it, list again.
TEST_F(HistoryTest, SaveThreeTimesOpenTheSecondVersionAndSaveIt) {
    const std::filesystem::path path =
        folder.Write("system.cfg", StoredBytes("h1\r\nh2\r\nh3\r\nv=0\r\n"));
    LoadThroughTheDialog(editor, path);
    SaveText(L"h1\r\nh2\r\nh3\r\nv=1\r\n");
    SaveText(L"h1\r\nh2\r\nh3\r\nv=2\r\n");
    SaveText(L"h1\r\nh2\r\nh3\r\nv=3\r\n");
    ASSERT_EQ(editor.Notices(), std::vector<std::wstring>(3, kSaved));
    const std::string third = TestFolder::Read(path);

    HWND dialog = OpenHistory();
    ASSERT_NE(dialog, nullptr) << "Ctrl+H opened no History dialog";
    std::vector<std::wstring> listed = Listed(dialog);
    ASSERT_EQ(listed.size(), 4u) << Joined(listed);
    EXPECT_EQ(listed[0], L"on disk now");
    EXPECT_EQ(Difference(dialog), L"The same as the editor's text.");
    PressInDialog(dialog, VK_DOWN);
    PressInDialog(dialog, VK_DOWN);
    EXPECT_TRUE(WaitUntil([&] { return Difference(dialog) == L"- 4  v=3\r\n+ 4  v=1"; }, 10s))
        << Narrow(Difference(dialog));
    PressInDialog(dialog, VK_RETURN);
    ASSERT_TRUE(Gone(dialog));
    EXPECT_EQ(editor.EditorText(), L"h1\r\nh2\r\nh3\r\nv=1\r\n");
    EXPECT_TRUE(ShowsModified()) << Narrow(WindowText(status));
    EXPECT_EQ(TestFolder::Read(path), third) << "the file was written before Save";

    ASSERT_TRUE(editor.Click(editor.save));
    EXPECT_EQ(TestFolder::Read(path), StoredBytes("h1\r\nh2\r\nh3\r\nv=1\r\n"));
    EXPECT_FALSE(ShowsModified());

    dialog = OpenHistory();
    ASSERT_NE(dialog, nullptr);
    listed = Listed(dialog);
    ASSERT_EQ(listed.size(), 4u) << Joined(listed);
    EXPECT_NE(listed[0], L"on disk now");
    EXPECT_EQ(Difference(dialog), L"- 4  v=1\r\n+ 4  v=3");
    PressInDialog(dialog, VK_ESCAPE);
    ASSERT_TRUE(Gone(dialog));
    EXPECT_EQ(editor.EditorText(), L"h1\r\nh2\r\nh3\r\nv=1\r\n");
    EXPECT_FALSE(ShowsModified());
}

}  // namespace
