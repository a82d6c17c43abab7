// The one start-up of every program of the editor: the command-line program,
// the Qt window and the Windows window and console companion. Each main
// hands its arguments here first and keeps only what its toolkit needs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

// The options that Qt takes from the command line itself (QGuiApplication,
// QApplication and the xcb platform), so that the line is understood whole
// before anything of Qt is loaded, and they reach Qt for the window.
extern const std::span<const ToolkitOption> kQtOptions;

// `arguments` without the program's own name. Answers every line that opens
// no window: --help, --version, a refused line (through `print`), and a
// command for scripts (on the system's standard streams, the game's window
// looked for before a save), and gives the exit code. Nothing where the
// window is to open; `window` then holds its files and the toolkit's options.
std::optional<int> RunCommandLine(const std::vector<std::u16string>& arguments,
                                  std::u16string_view program, const Printer& print,
                                  CommandLine& window,
                                  std::span<const ToolkitOption> toolkitOptions = {});

#if !defined(_WIN32)
// The same for a POSIX main: the program's name from argv[0], less its
// folder; each argument's bytes as they are, as a file's name need not be
// UTF-8 (FromUtf8); what is printed goes to standard output or error.
std::optional<int> RunCommandLine(int argc, char* argv[], CommandLine& window,
                                  std::span<const ToolkitOption> toolkitOptions = kQtOptions);
#endif
