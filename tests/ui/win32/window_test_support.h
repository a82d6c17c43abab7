// What the tests of the running program share: its texts, the files it is
// given, and a fixture with the program started and its Load and Save
// clicked.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "editor_driver.h"

// The program file is syscfg-editor.exe.
inline const std::wstring kTitle = L"syscfg-editor";
inline const std::wstring kCaption = L"Varnholt v1.1 - DO NOT MODIFY FIRST 3 LINES";
inline const std::wstring kNotFound =
    L"system.cfg file not found, make sure Aion path is correctly set";
inline const std::wstring kReadFailed = L"Error while reading the config file.";
inline const std::wstring kSaved = L"File saved.";
inline const std::wstring kWarning =
    L"Warning: Aion client is running\r\n"
    L"Changes won't take effect if you don't close the game before editing.";

// The lines x, y, z and AB=1 as stored: the fourth line complemented.
inline const std::string kStoredFile = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n";
inline const std::wstring kStoredFileText = L"x\r\ny\r\nz\r\nAB=1\r\n";

// `plain` as the file stores it: every byte after the third CR complemented,
// but CR and LF.
std::string Stored(std::string plain);

// The system's sentence for an error code, as file errors quote it.
std::wstring SystemSentence(DWORD code);

// A fresh folder in the temporary folder, removed with its files at the end.
class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::wstring Write(const std::wstring& name, const std::string& bytes) const;
    static std::string Read(const std::wstring& path);

  private:
    std::wstring path_;
};

// Holds the file open without sharing, as the running game would.
class HeldFile {
  public:
    explicit HeldFile(const std::wstring& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

// UTF-8, for messages of failed checks.
std::string Narrow(const std::wstring& text);
std::string Joined(const std::vector<std::wstring>& texts);

// A fresh folder, and the program started with its window up.
class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;

    void ClickLoad(const std::optional<std::wstring>& answer);
    void ClickSave();
    // Loads `path` for the next case of a table, letting go of whatever edits
    // the last case left in the editor, and forgets the boxes seen so far.
    void LoadAfresh(const std::wstring& path);

    TestFolder folder;
    EditorSession editor;
};
