/*
 * Shared pieces of the window tests. Stored gives the bytes the program writes, TestFolder makes a
 * fresh temporary folder and writes and reads its files byte for byte, and HeldFile keeps a file
 * open without sharing. The EditorWindowTest methods click the program's buttons, answering its
 * dialogs and boxes through EditorSession's queued dialog answers and its standing answer.
 */
#include "window_test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

std::string Stored(std::string plain) {
    int breaks = 0;
    for (char& c : plain) {
        if (c == '\r') ++breaks;
        // The CR is counted before the test, so the third CR itself stays and only later bytes
        // other than CR and LF are flipped: in "a\r\nb\r\nc\r\nd" only the d changes.
        if (breaks >= 3 && c != '\r' && c != '\n') c = static_cast<char>(~c);
    }
    return plain;
}

std::wstring SystemSentence(DWORD code) {
    wchar_t* buffer = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring sentence = buffer != nullptr ? buffer : L"";
    LocalFree(buffer);
    // Drops trailing spaces, control characters and periods, so a sentence ending ".\r\n" ends at
    // its last word for callers to add their own period.
    while (!sentence.empty() && (sentence.back() <= L' ' || sentence.back() == L'.'))
        sentence.pop_back();
    return sentence;
}

TestFolder::TestFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // The static count and the process id together give each folder a name unique within a run and
    // between runs going on at once.
    static int count = 0;
    path_ = std::wstring(temp) + L"syscfg-win32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++count);
    CreateDirectoryW(path_.c_str(), nullptr);
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::wstring TestFolder::Write(const std::wstring& name, const std::string& bytes) const {
    const std::wstring path = Path(name);
    // Binary mode keeps CR LF as given; the stream is a temporary closed at the end of this
    // statement, so the bytes are on disk before the path is returned.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
    return path;
}

std::string TestFolder::Read(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

HeldFile::HeldFile(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}

HeldFile::~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::string Narrow(const std::wstring& text) {
    // Three bytes per UTF-16 unit always holds the UTF-8 result; a failed conversion returns 0 and
    // leaves the string empty.
    std::string narrow(text.size() * 3, '\0');
    narrow.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                            static_cast<int>(narrow.size()), nullptr, nullptr)));
    return narrow;
}

std::string Joined(const std::vector<std::wstring>& texts) {
    std::string joined;
    for (const std::wstring& text : texts) joined += (joined.empty() ? "" : " | ") + Narrow(text);
    return joined;
}

void EditorWindowTest::SetUp() {
    ASSERT_TRUE(editor.started()) << "the editor's window did not appear";
}

void EditorWindowTest::ClickLoad(const std::optional<std::wstring>& answer) {
    editor.dialogAnswers.push_back(answer);
    ASSERT_TRUE(editor.Click(editor.load)) << "the Load command did not end";
    EXPECT_TRUE(editor.dialogAnswers.empty()) << "the open dialog did not come up";
}

void EditorWindowTest::ClickSave() {
    ASSERT_TRUE(editor.Click(editor.save)) << "the Save command did not end";
}

void EditorWindowTest::LoadAfresh(const std::wstring& path) {
    // Set before the click so that any question during this one load gets Discard, and reset after
    // it so that questions in the next case wait for their own answers.
    editor.standingAnswer = Answer(L"Discard");
    ClickLoad(path);
    editor.standingAnswer.reset();
    editor.boxes.clear();
}
