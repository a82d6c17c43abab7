/*
 * Turns a POSIX main's argc and argv into the shared RunCommandLine and prints through stdio.
 */
#include <cstdio>

#include "cli/start.h"
#include "config/config_file.h"

namespace {

void Print(std::u16string_view text, OutputStream stream) {
    std::fputs(ToUtf8(text).c_str(), stream == OutputStream::Output ? stdout : stderr);
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char* argv[], CommandLine& window,
                                  std::span<const ToolkitOption> toolkitOptions) {
    std::u16string program = argc > 0 ? FromUtf8(argv[0]) : std::u16string();
    // For "/usr/bin/syscfg-editor" the last slash is at 8, so 9 units go; with no slash npos + 1
    // is 0 and nothing goes.
    program.erase(0, program.find_last_of(u'/') + 1);
    if (program.empty()) program = u"syscfg-editor";
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
    return RunCommandLine(arguments, program, Print, window, toolkitOptions);
}
