// The Load command's open dialog, in the program under Wine: the name it
// offers in its name box.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

using window_cases::kStoredFile;

// The name box holds the name last confirmed, also after a Load that was
// cancelled; confirming it at once loads the same file again.
TEST_F(EditorWindowTest, OpenDialogOffersTheLastConfirmedNameInItsNameBox) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    ClickLoad(std::nullopt);
    ClickLoad(path);

    EXPECT_EQ(editor.offeredNames,
              (std::vector<std::wstring>{L"", path.wstring(), path.wstring()}));
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), WithCrLf(window_cases::kStoredText));
}

}  // namespace
