// The program's command line: what it prints and ends with before any window
// opens. It has no console of its own, so it prints into the streams it was
// given, as a console program would, else into a message box.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace window_cases;

TEST(CommandLineTest, HelpAndVersionPrintAndEndTheProgramAndUnknownOptionsAreRefused) {
    for (const StartedProgramCase& c : kStartedProgramCases) {
        SCOPED_TRACE(c.name);
        EditorSession::Start start;
        for (const std::u16string_view argument : c.arguments)
            start.arguments += (start.arguments.empty() ? L"" : L" ") + ToWide(argument);
        start.capture = true;
        EditorSession program(start);

        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(c.exitCode));
        EXPECT_EQ(program.Output(), WithCrLf(c.output));
        EXPECT_EQ(program.Errors(), WithCrLf(c.errors));
    }
}

// Started from the desktop, the program has neither streams nor a console
// to print into: the text shows in its message box.
TEST(CommandLineTest, WithNowhereToPrintTheTextShowsInTheMessageBox) {
    DWORD consoleProcesses[1];
    if (GetConsoleProcessList(consoleProcesses, 1) > 0)
        GTEST_SKIP() << "this test program has a console, which the program would print into: run "
                        "it from CTest, whose pipes leave it without one";
    struct Case {
        std::wstring arguments;
        DWORD exitCode;
        std::wstring text;
    };
    // What the program prints, in a box: CR LF between its lines, none after
    // the last.
    const auto inABox = [](const std::u16string& printed) {
        std::wstring text = WithCrLf(printed);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
        return text;
    };
    const Case cases[] = {
        {L"--version", 0, inABox(program_texts::VersionOutput(u"syscfg-editor"))},
        {L"--bogus", 2,
         inABox(program_texts::RefusalOutput(u"syscfg-editor",
                                             program_texts::UnknownOption(u"--bogus")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        // Each row on its own: a fatal failure ends that row alone.
        [&] {
            EditorSession::Start start;
            start.arguments = c.arguments;
            start.detached = true;
            EditorSession program(start);

            EXPECT_TRUE(program.AnswerUntil([&] { return program.Exited(); }, 20s));
            ASSERT_EQ(program.boxes.size(), 1u);
            EXPECT_EQ(program.boxes.front().text, c.text);
            EXPECT_EQ(program.boxes.front().title, kTitle);
            EXPECT_EQ(program.boxes.front().buttons, std::vector<std::wstring>{L"OK"});
            EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(c.exitCode));
        }();
    }
}

}  // namespace
