// What the tests of the running program share: its texts, the files it is
// given, and a fixture with the program started and its Load and Save
// clicked.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_session.h"
#include "tests/support/program_texts.h"
#include "tests/support/stored_bytes.h"
#include "tests/support/test_files.h"
#include "tests/ui/window_cases.h"
#include "ui/win32/win32_settings.h"

// The text as the program has it: "\n" ends a line of the shared cases,
// CR LF ends one in the editor control and in the boxes.
std::wstring WithCrLf(std::u16string_view text);
std::string WithCrLf(std::string_view text);

// The program file is syscfg-editor.exe.
inline const std::wstring kTitle = L"syscfg-editor";
// The program's texts (tests/support/program_texts.h), CR LF in its boxes as
// there.
inline const std::wstring kCaption = ToWide(program_texts::kWindowCaption);
inline const std::wstring kNotFound = ToWide(program_texts::kFileNotFound);
inline const std::wstring kReadFailed = ToWide(program_texts::kReadError);
inline const std::wstring kSaved = ToWide(program_texts::kFileSaved);
inline const std::wstring kWarning = ToWide(program_texts::kGameRunningWarning);

// The system's sentence for an error code, as file errors quote it.
std::wstring SystemSentence(DWORD code);

// UTF-8, for messages of failed checks.
std::string Narrow(const std::wstring& text);
std::string Joined(const std::vector<std::wstring>& texts);

// Loads `path` into the started program through its open dialog.
void LoadThroughTheDialog(EditorSession& editor, const std::filesystem::path& path);

// A fresh folder, and the program started with its window up.
class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Clicks Load and confirms `answer` in the open dialog, or cancels it.
    void ClickLoad(const std::optional<std::filesystem::path>& answer);
    void ClickSave();

    TestFolder folder;
    EditorSession editor;
};
