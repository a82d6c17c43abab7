// The game client found the way the program finds it, by the titles of the
// desktop's windows, before a Load reads the file.
#include <gtest/gtest.h>
#include <windows.h>

#include "window_fixture.h"

namespace {

using window_cases::kStoredFile;

TEST_F(EditorWindowTest, RunningClientIsWarnedAboutBeforeTheRead) {
    // A window of this program stands for the game's; the editor walks every
    // program's windows.
    HWND client = CreateWindowExW(0, L"STATIC", L"aion client", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(client, nullptr);

    ClickLoad(folder.Write("system.cfg", kStoredFile));
    DestroyWindow(client);

    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kWarning});
    EXPECT_EQ(editor.EditorText(), WithCrLf(window_cases::kStoredText));
}

}  // namespace
