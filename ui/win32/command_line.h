// The program's command line as a Windows program without a console gets it:
// in UTF-16, so that every file name survives, and with a text to print where
// there may be nowhere to print it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// The words of a command line, the program's own name first, split by the
// rules that CommandLineToArgvW documents; a line that is not empty.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// The arguments after the program's own name, split as SplitCommandLine
// splits them.
std::vector<std::u16string> ProgramArguments();

// The command line after the program's own name, as it was given: what the
// console companion hands on to the window's program unchanged.
std::wstring ArgumentsText();

// The name that the program was started by, less its folder and its ".exe"
// or ".com", for the texts of --help and --version.
std::u16string ProgramName();

// Prints `text` ("\n" ends its lines) where whoever started the program reads
// it: the standard output or error stream it was given (`stream` is
// STD_OUTPUT_HANDLE or STD_ERROR_HANDLE), else the console of the program
// that started it, else a message box, as a program of the desktop has no
// console of its own.
void PrintText(std::u16string_view text, DWORD stream);
