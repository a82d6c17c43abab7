// syscfg-editor on Linux and other POSIX systems: the command-line program
// that every start goes through, linked with the core alone. It answers
// whatever needs no window itself, without loading any GUI library, and for
// the window it becomes the window's program (syscfg-editor-window, in
// libexec), which it starts in its own place with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/start.h"
#include "config/config_file.h"
#include "config/posix_files.h"

namespace {

constexpr const char* kWindowProgram = "syscfg-editor-window";

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether the window has somewhere to show: an X or Wayland display, or a
// platform of Qt's named on the line or in the environment (offscreen, vnc,
// ...), which Qt itself then answers for.
bool HasPlaceForWindow(const CommandLine& window) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    for (const std::u16string& argument : window.toolkitArguments) {
        if (argument == u"-platform" || argument == u"--platform") return true;
    }
    return false;
}

void Fail(const char* program, const std::string& text) {
    std::string name(program);
    name.erase(0, name.find_last_of('/') + 1);
    std::fprintf(stderr, "%s: %s\n", name.empty() ? "syscfg-editor" : name.c_str(), text.c_str());
}

}  // namespace

int main(int argc, char* argv[]) {
    CommandLine window;
    if (const std::optional<int> exitCode = RunCommandLine(argc, argv, window)) return *exitCode;

    const char* program = argc > 0 ? argv[0] : "syscfg-editor";
    if (!HasPlaceForWindow(window)) {
        Fail(program,
             "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
             "--help lists the commands that need none");
        return kCommandLineErrorExitCode;
    }
    const std::string path = platform::posix::FindProgramOfOurs(kWindowProgram);
    if (path.empty()) {
        Fail(program, std::string("the window's program ") + kWindowProgram +
                          " is missing beside this program and in its libexec folder");
        return 1;
    }
    // argv[0] stays as the user gave it: Qt names the window's class after it.
    ::execv(path.c_str(), argv);
    Fail(program, "cannot start " + path + ": " + platform::posix::Sentence(errno));
    return 1;
}
