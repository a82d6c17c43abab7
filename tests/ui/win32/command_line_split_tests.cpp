// The program splits its own command line, as CommandLineToArgvW does: each
// rule written out as a case, and where the shell's function is there (on
// Windows and under Wine), each case checked against it too.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui/win32/command_line.h"

namespace {

using Words = std::vector<std::u16string>;

using CommandLineToArgvFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// Looked up, not linked, so that the cases run where the shell is missing.
CommandLineToArgvFunction FindCommandLineToArgv() {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (shell == nullptr) return nullptr;
    return reinterpret_cast<CommandLineToArgvFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "CommandLineToArgvW")));
}

Words SplitByTheShell(CommandLineToArgvFunction split, const std::u16string& line) {
    const std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* words = split(wide.c_str(), &count);
    Words found;
    if (words == nullptr) return found;
    for (int i = 0; i < count; ++i) {
        const std::wstring word = words[i];
        found.emplace_back(word.begin(), word.end());
    }
    LocalFree(words);
    return found;
}

struct Case {
    const char* name;
    std::u16string line;
    Words words;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"the name alone", u"p", {u"p"}},
        {"blanks part the words", u"p a b", {u"p", u"a", u"b"}},
        {"tabs and runs of blanks, and blanks at the end", u"p\ta \t b  ", {u"p", u"a", u"b"}},
        {"a quoted name with a blank",
         u"\"C:\\Program Files\\x.exe\" a",
         {u"C:\\Program Files\\x.exe", u"a"}},
        {"no backslash escapes a quote in the name", u"\"C:\\dir\\\" a", {u"C:\\dir\\", u"a"}},
        {"an unquoted name ends at a blank, quotes and all",
         u"C:\\x.exe\"b c",
         {u"C:\\x.exe\"b", u"c"}},
        {"a quoted name without its closing quote", u"\"C:\\a b\\x.exe", {u"C:\\a b\\x.exe"}},
        {"a word right after the quoted name", u"\"x.exe\"next", {u"x.exe", u"next"}},
        {"a line that starts with a blank has an empty name", u" p a", {u"", u"p", u"a"}},
        {"a quoted word keeps its blanks", u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {"quoted parts inside a word", u"p a\"b c\"d", {u"p", u"ab cd"}},
        {"an empty quoted word", u"p \"\" x", {u"p", u"", u"x"}},
        {"an empty quoted word last", u"p \"\"", {u"p", u""}},
        {"a backslash before a quote makes it text", u"p \\\"a", {u"p", u"\"a"}},
        {"two backslashes before a quote are one, and the quote quotes",
         u"p \\\\\"a b\"",
         {u"p", u"\\a b"}},
        {"three backslashes before a quote are one and a quote", u"p \\\\\\\"a", {u"p", u"\\\"a"}},
        {"four backslashes before a quote are two", u"p \\\\\\\\\"a b\"", {u"p", u"\\\\a b"}},
        {"backslashes before anything else stay",
         u"p a\\\\b c\\ d\\\\",
         {u"p", u"a\\\\b", u"c\\", u"d\\\\"}},
        {"a folder's backslash before the closing quote",
         u"p \"C:\\dir\\\\\" b",
         {u"p", u"C:\\dir\\", u"b"}},
        {"a quote doubled in a quoted part is text", u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {"and ends the quoted part", u"p \"a\"\"b c\"", {u"p", u"a\"b", u"c"}},
        {"three quotes are one quote", u"p \"\"\"a\"\"\"", {u"p", u"\"a\""}},
        {"four quotes leave a part open", u"p \"\"\"\" x", {u"p", u"\" x"}},
        {"an escaped quote inside a quoted part", u"p \"a \\\"b\\\" c\"", {u"p", u"a \"b\" c"}},
        {"an open quote runs to the end", u"p \"a b\\\\", {u"p", u"a b\\\\"}},
        {"text beyond ASCII",
         u"p \u041f\u0440\u0438\u0432\u0435\u0442 \"\u00e9 \u00e8\"",
         {u"p", u"\u041f\u0440\u0438\u0432\u0435\u0442", u"\u00e9 \u00e8"}},
    };
    return cases;
}

TEST(CommandLineSplitTest, TheWordsFollowTheRulesOfCommandLineToArgvW) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommandLine(c.line), c.words);
    }
}

// The cases' words are what the shell's own function gives, so that the
// rules above are the system's and not only this program's reading of them.
TEST(CommandLineSplitTest, CommandLineToArgvWGivesTheSameWords) {
    const CommandLineToArgvFunction shellSplit = FindCommandLineToArgv();
    if (shellSplit == nullptr) GTEST_SKIP() << "shell32 has no CommandLineToArgvW here";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitByTheShell(shellSplit, c.line), c.words);
    }
}

}  // namespace
