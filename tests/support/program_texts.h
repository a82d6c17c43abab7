// The program's words as its users read them, written out here once for
// every test: its notices, its questions and what its command line prints,
// with the file that most cases start from. The program keeps the same words
// in constants of its own; a test compares with these, never with those, so
// that a changed word fails a test. Lines end in CR LF, as the program's
// texts have them; the window suites turn that into what their boxes show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace program_texts {

// The lines x, y, z and AB=1 as stored: the fourth line complemented.
inline const std::string kStoredFile = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n";
// The same in an editor, with the empty line after the last break.
inline constexpr std::u16string_view kStoredText = u"x\ny\nz\nAB=1\n";

// The program's version: the project's, which the build gives the tests as
// it gives the program.
inline constexpr std::string_view kVersion = SYSCFG_TEST_VERSION;

inline constexpr std::u16string_view kWindowCaption =
    u"Varnholt v1.1 - DO NOT MODIFY FIRST 3 LINES";

// --- Notices ----------------------------------------------------------------

inline constexpr std::u16string_view kFileNotFound =
    u"system.cfg file not found, make sure Aion path is correctly set";
inline constexpr std::u16string_view kReadError = u"Error while reading the config file.";
inline constexpr std::u16string_view kGameRunningWarning =
    u"Warning: Aion client is running\r\n"
    u"Changes won't take effect if you don't close the game before editing.";
inline constexpr std::u16string_view kFileSaved = u"File saved.";
inline constexpr std::u16string_view kEditFailed = u"Edit failed.";
// A save whose file is gone.
inline constexpr std::u16string_view kSaveFileNotFound = u"Error, system.cfg file not found.";
// The start of every message of a save that the file refused; the error follows.
inline constexpr std::u16string_view kWriteAccess =
    u"Can't get write access to system.cfg file. Try running Kestrel as admin. Err = ";
inline constexpr std::u16string_view kOneFileAtATime = u"Only one file can be opened at a time.";
// Find's notice when `needle` is not in the text below the selection.
inline std::u16string CannotFind(std::u16string_view needle) {
    return u"Cannot find \"" + std::u16string(needle) + u"\".";
}
// The sentence that ends the error of a file that another program holds,
// where the system has no sentence of its own for it (POSIX).
inline constexpr std::u16string_view kSharingViolation =
    u"The process cannot access the file because it is being used by another process";

// --- The status line under the editor ---------------------------------------

inline constexpr std::u16string_view kNoFileLoaded = u"No file loaded";
inline constexpr std::u16string_view kModifiedMark = u"Modified";
inline constexpr std::u16string_view kReadOnlyMark = u"Read-only";
inline constexpr std::u16string_view kWaitingForPassword =
    u"Saving: the editor waits for the administrator's password window";
// The whole line: the file (or kNoFileLoaded), then the mark while the text
// differs from the file's, the cursor's line and column counted from 1, and
// the read-only mark, each after "  |  ".
inline std::u16string StatusLine(std::u16string_view file, bool modified, std::size_t line,
                                 std::size_t column, bool readOnly) {
    const auto number = [](std::size_t n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    std::u16string text(file);
    if (modified) text += u"  |  " + std::u16string(kModifiedMark);
    text += u"  |  Line " + number(line) + u", Column " + number(column);
    if (readOnly) text += u"  |  " + std::u16string(kReadOnlyMark);
    return text;
}

// --- Questions --------------------------------------------------------------

inline constexpr std::u16string_view kAskUnsavedEdits =
    u"The text has been edited since it was loaded or last saved.\r\n"
    u"Save the changes?";
inline constexpr std::u16string_view kAskFirstLinesChanged =
    u"The first three lines are not those of the file as it was loaded or last saved. They are "
    u"kept as plain text, and a line added or removed among them moves the start of the encoded "
    u"part.\r\n"
    u"Save anyway?";
inline constexpr std::u16string_view kAskGameRunning =
    u"Aion client is running. The game writes its settings over system.cfg when it exits, so "
    u"what you save now will be lost then, unless you close the game first.\r\n"
    u"Save anyway?";
inline constexpr std::u16string_view kAskTypedBeforeLoad =
    u"The text in the editor has not been saved: no file is loaded to save it into.\r\n"
    u"Discard the text?";
inline constexpr std::u16string_view kAskMarkedReadOnly =
    u"system.cfg is marked read-only, which keeps the game from changing it.\r\n"
    u"Save anyway, and mark it read-only again afterwards?";

// The question before a save over the file at `path`, which another program
// wrote since it was loaded or last saved.
inline std::u16string AskChangedOnDisk(std::u16string_view path) {
    return u"The file has been changed by another program since it was loaded or last saved (the "
           u"game rewrites it when it exits):\r\n" +
           std::u16string(path) + u"\r\nOverwrite it with the text in the editor?";
}

// One character that a save would not store as itself, as the question names
// it: where it is (counted from 1), the character and its code, and what it
// would become, a line break when that is empty.
struct Unstorable {
    int line;
    int column;
    std::u16string_view character;
    std::u16string_view code;  // "U+0442"
    std::u16string_view becomes;
};

// The question before a save in `codePage` that would not store `named` as
// themselves, and `more` characters besides.
inline std::u16string AskUnstorable(unsigned codePage, const std::vector<Unstorable>& named,
                                    std::size_t more = 0) {
    const auto number = [](auto n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    std::u16string text =
        u"Some characters cannot be saved as they are (the file is written in code page " +
        number(codePage) + u"):";
    for (const Unstorable& c : named) {
        text += u"\r\nLine " + number(c.line) + u", character " + number(c.column) + u": \"" +
                std::u16string(c.character) + u"\" (" + std::u16string(c.code) +
                u") would become " +
                (c.becomes.empty() ? std::u16string(u"a line break")
                                   : u"\"" + std::u16string(c.becomes) + u"\"") +
                u".";
    }
    if (more > 0) text += u"\r\nAnd " + number(more) + u" more.";
    return text + u"\r\nSave anyway?";
}

// A save whose file could not be kept as an earlier version first, with the
// reason (a file error's whole text).
inline std::u16string KeepVersionFailed(std::u16string_view reason) {
    return u"Cannot save: the file as it is now could not be kept as an earlier version. " +
           std::u16string(reason) + u".\r\nNothing was written.";
}

// --- The command line: "\n" ends its lines ----------------------------------

// What --help and /? print, for the program started as `program`.
inline std::u16string HelpOutput(std::u16string_view program) {
    const std::u16string name(program);
    return u"Usage: " + name + u" [FILE]\n" + u"       " + name + u" --decode [--utf-8] FILE\n" +
           u"       " + name + u" --encode [--utf-8] [SAVE OPTIONS] FILE < TEXT\n" + u"       " +
           name + u" --set NAME=VALUE... [SAVE OPTIONS] FILE\n" + u"       " + name +
           u" --get [--utf-8] NAME FILE\n" + u"       " + name + u" --history FILE\n" + u"       " +
           name + u" --decode-earlier [--utf-8] N FILE\n" + u"       " + name +
           u" --restore N [SAVE OPTIONS] FILE\n" +
           u"Edit system.cfg, the client configuration file of the game Aion.\n"
           u"\n"
           u"  FILE              the system.cfg to load at start\n"
           u"  --help, /?        show this help and exit\n"
           u"  --version         show the version and exit\n"
           u"\n"
           u"Commands for scripts, which open no window:\n"
           u"  --decode FILE     write the text of FILE to standard output\n"
           u"  --encode FILE     save the text on standard input into FILE\n"
           u"  --set NAME=VALUE... FILE\n"
           u"                    change the value of each NAME in FILE, or add NAME\n"
           u"  --get NAME FILE   print the value of NAME in FILE\n"
           u"  --history FILE    list the earlier versions of FILE that saves kept:\n"
           u"                    number, date and time, size; 1 is the newest\n"
           u"  --decode-earlier N FILE\n"
           u"                    write the text of version N of FILE to standard output\n"
           u"  --restore N FILE  save the text of version N into FILE\n"
           u"  --utf-8           text on standard input and output in UTF-8, not in\n"
           u"                    the code page that FILE is written in\n"
           u"\n"
           u"SAVE OPTIONS: where the window would ask before a save, --encode, --set and\n"
           u"--restore refuse to save unless the option for that question allows it:\n"
           u"  --lossy           characters that the code page lacks, saved as it can\n"
           u"  --header          a change to the first three lines\n"
           u"  --while-running   the game running (it writes the file when it exits)\n"
           u"  --keep-read-only  a file marked read-only, saved and marked again\n"
           u"\n"
           u"Exit status: 0 done; 1 failed or refused, with the reason on standard error;\n"
           u"2 a command line not understood; 3 no setting NAME (--get).\n"
           u"\n"
           u"In the window, Ctrl+O loads a file, Ctrl+S saves it, Ctrl+F finds text, F3\n"
           u"finds it again and Escape closes the window; a file dropped on the window is\n"
           u"loaded too.\n";
}

// What --version prints.
inline std::u16string VersionOutput(std::u16string_view program) {
    return std::u16string(program) + u" " + std::u16string(kVersion.begin(), kVersion.end()) +
           u"\n";
}

// Why a line was refused, for an option that the program does not know.
inline std::u16string UnknownOption(std::u16string_view option) {
    return u"unknown option \"" + std::u16string(option) + u"\"";
}

// What a refused command line prints on the error stream: one line.
inline std::u16string RefusalOutput(std::u16string_view program, std::u16string_view why) {
    const std::u16string name(program);
    return name + u": " + std::u16string(why) + u" (try \"" + name + u" --help\")\n";
}

// --- Conversions --------------------------------------------------------------

// `text` in UTF-8, for the tests that compare bytes.
inline std::string Utf8(std::u16string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | c >> 6);
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | c >> 12);
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | c >> 18);
            bytes += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

// `text` with its CR LF breaks as "\n", as a box shows them.
inline std::u16string WithLineFeeds(std::u16string_view text) {
    std::u16string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        shown += text[i];
    }
    return shown;
}

}  // namespace program_texts
