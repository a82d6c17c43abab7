// The standard streams of a command for scripts on Windows: the handles
// that the program was given, read and written as bytes, so that CR LF
// passes as it is.
#include <windows.h>

#include <algorithm>
#include <string>

#include "cli/script_commands.h"
#include "config/config_file.h"
#include "config/win_files.h"

namespace {

[[noreturn]] void ThrowStreamError(const char* what, DWORD error) {
    throw FileError(std::string(what) + " " + platform::win::Sentence(error));
}

bool IsHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

class WindowsScriptStreams final : public ScriptStreams {
  public:
    bool InputIsTerminal() override {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
    }

    std::string ReadInput(std::size_t limit) override {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (!IsHandle(input)) ThrowStreamError("Cannot read standard input.", ERROR_INVALID_HANDLE);
        std::string text;
        char buffer[64 * 1024];
        while (text.size() <= limit) {
            DWORD read = 0;
            if (!ReadFile(input, buffer, sizeof buffer, &read, nullptr)) {
                const DWORD error = GetLastError();
                // The end of a pipe whose writer has closed it.
                if (error == ERROR_BROKEN_PIPE) break;
                ThrowStreamError("Cannot read standard input.", error);
            }
            if (read == 0) break;
            text.append(buffer, read);
        }
        return text;
    }

    void WriteOutput(std::string_view bytes) override {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (!IsHandle(output))
            ThrowStreamError("Cannot write standard output.", ERROR_INVALID_HANDLE);
        while (!bytes.empty()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1024 * 1024));
            DWORD written = 0;
            if (!WriteFile(output, bytes.data(), chunk, &written, nullptr))
                ThrowStreamError("Cannot write standard output.", GetLastError());
            bytes.remove_prefix(written);
        }
    }

    std::string_view LineBreak() const override { return "\r\n"; }

    // The shell asks for administrator rights in a window of its own, never
    // in the console.
    void LeaveTerminal() override {}
};

}  // namespace

std::unique_ptr<ScriptStreams> StandardScriptStreams() {
    return std::make_unique<WindowsScriptStreams>();
}
