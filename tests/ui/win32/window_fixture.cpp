/*
 * Shared helpers for the window tests. They convert text to the program's CR LF line ends, quote
 * system error sentences, and give UTF-8 for failure messages. They also drive the Load and Save
 * clicks, which feed answers through EditorSession's dialog answer queue and check afterwards that
 * the queue was used up.
 */
#include "window_fixture.h"

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb"; a CR LF already in the text becomes CR CR
// LF.
std::wstring WithCrLf(std::u16string_view text) {
    std::wstring converted;
    for (const char16_t c : text) {
        if (c == u'\n') converted += L'\r';
        converted += static_cast<wchar_t>(c);
    }
    return converted;
}

std::string WithCrLf(std::string_view text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

std::wstring SystemSentence(DWORD code) {
    wchar_t* buffer = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring sentence = buffer != nullptr ? buffer : L"";
    LocalFree(buffer);
    // Drops trailing spaces, control characters and periods, so a sentence ending ".\r\n" ends at
    // its last word and callers add their own period; a null buffer gives an empty sentence.
    while (!sentence.empty() && (sentence.back() <= L' ' || sentence.back() == L'.'))
        sentence.pop_back();
    return sentence;
}

std::string Narrow(const std::wstring& text) {
    // Three bytes per UTF-16 unit always holds the UTF-8 result; a failed conversion returns 0,
    // which leaves the string empty.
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

void LoadThroughTheDialog(EditorSession& editor, const std::filesystem::path& path) {
    ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
    // Replaces any queued answers with this one path; an empty queue after the click shows the
    // dialog took it.
    editor.dialogAnswers = {path.wstring()};
    ASSERT_TRUE(editor.Click(editor.load)) << "the Load command did not end";
    EXPECT_TRUE(editor.dialogAnswers.empty()) << "the open dialog did not come up";
}

void EditorWindowTest::SetUp() {
    ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
}

void EditorWindowTest::ClickLoad(const std::optional<std::filesystem::path>& answer) {
    // Appended to the queue rather than replacing it; nullopt cancels the dialog.
    editor.dialogAnswers.push_back(answer ? std::optional(answer->wstring()) : std::nullopt);
    ASSERT_TRUE(editor.Click(editor.load)) << "the Load command did not end";
    EXPECT_TRUE(editor.dialogAnswers.empty()) << "the open dialog did not come up";
}

void EditorWindowTest::ClickSave() {
    ASSERT_TRUE(editor.Click(editor.save)) << "the Save command did not end";
}
