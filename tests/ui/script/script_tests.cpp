// The commands for scripts through the real program, as a script runs it:
// arguments, standard input, and what comes back on the standard streams,
// in the exit code and in the file. The same cases on both systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "started_program.h"
#include "tests/support/stored_bytes.h"
#include "tests/ui/window_cases.h"

namespace {

using window_cases::IsReadOnly;
using window_cases::SetReadOnly;

// The first three lines of a text with CR LF breaks.
std::string HeaderOf(const std::string& plain) {
    // Each search starts where the last line break ended. For kPlain the ends are 3, 6 and 9,
    // which gives "x\r\ny\r\nz\r\n". The text needs at least three CR LF breaks.
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) end = plain.find("\r\n", end) + 2;
    return plain.substr(0, end);
}

// kPlain and kChanged differ only in the value of AB. kSettings adds three header lines and a
// quoted value that holds a space.
const std::string kPlain = "x\r\ny\r\nz\r\nAB=1\r\n";
const std::string kChanged = "x\r\ny\r\nz\r\nAB=2\r\n";
const std::string kSettings = "h1\r\nh2\r\nh3\r\nq = \"x y\"\r\nAB=1\r\n";
// "é" is 0xE9 in code page 1252, which the tests run in.
const std::string kAccented = "x\r\ny\r\nz\r\n\xE9=1\r\n";
// "{FILE}" stands for the full path of the case's file.
constexpr std::string_view kNotFound =
    "syscfg-editor: Cannot read \"{FILE}\": there is no such file.\n";

// kOddName: the case's file has a name that is not text (bytes that are not
// UTF-8, which only a Linux name can hold), which "system.cfg" in the
// arguments stands for.
enum class Setup { kNone, kNoFile, kReadOnly, kGameRunning, kOddName };

#if defined(_WIN32)
// Where the program keeps the user's records of saves.
constexpr const char* kStateVariable = "LOCALAPPDATA";
#else
// The history test points this variable at its own folder, so the versions it keeps stay out of
// the user's records.
constexpr const char* kStateVariable = "XDG_STATE_HOME";
#endif

#if defined(_WIN32)
// On Windows the odd name holds a non-ASCII letter. That name is still text, which is why the
// odd-name cases are compiled only for other systems.
const std::filesystem::path kOddName = L"syst\u00e8me.cfg";
std::u16string OddNameArgument() {
    return kOddName.u16string();
}
#else
// Holds the byte 0xFF, which is not valid UTF-8. On Linux the argument that stands for the name is
// built from the name's bytes by FromUtf8.
const std::filesystem::path kOddName = std::string("sys\xFFtem.cfg");
std::u16string OddNameArgument() {
    return FromUtf8(kOddName.native());
}
#endif

struct ScriptCase {
    const char* name;
    std::vector<std::u16string> arguments;  // "system.cfg" names the case's file
    std::string file;                       // plain text; stored complemented
    // Chooses what RunCase prepares before the run: no file, a read-only file, the odd name, or a
    // case kept for the game-running test.
    Setup setup;
    // Fed to the program's standard input. It is empty for the commands that read none.
    std::string input;
    // 0 for success, 1 for a refusal or error, and 3 for a --get whose name no line has.
    int exitCode;
    std::string output;  // exactly
    // A value printed on a line of its own: the output, then a line break.
    bool printedLine;
    // How the error stream starts; nothing at all when empty.
    std::string errors;
    // The file's plain text afterwards; the same as before when empty.
    std::string after;
};

// Built once and shared by both tests. The game-running cases are picked out by setup, and the
// odd-name cases exist only outside Windows.
const std::vector<ScriptCase>& Cases() {
    static const std::vector<ScriptCase> cases = {
        // --decode
        {"decode",
         {u"--decode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "",
         0,
         kPlain,
         false,
         "",
         ""},
        {"decode: a lone LF and a last line without a break, as the window has them",
         {u"--decode", u"system.cfg"},
         "x\r\ny\r\nz\r\nAB=1\na=1",
         Setup::kNone,
         "",
         0,
         "x\r\ny\r\nz\r\nAB=1\r\na=1\r\n",
         false,
         "",
         ""},
        {"decode: in the code page",
         {u"--decode", u"system.cfg"},
         kAccented,
         Setup::kNone,
         "",
         0,
         kAccented,
         false,
         "",
         ""},
        {"decode: in UTF-8",
         {u"--decode", u"--utf-8", u"system.cfg"},
         kAccented,
         Setup::kNone,
         "",
         0,
         "x\r\ny\r\nz\r\n\xC3\xA9=1\r\n",
         false,
         "",
         ""},
        {"decode: a missing file",
         {u"--decode", u"system.cfg"},
         "",
         Setup::kNoFile,
         "",
         1,
         "",
         false,
         std::string(kNotFound),
         ""},
#if !defined(_WIN32)
        {"decode: a name that is not text",
         {u"--decode", u"system.cfg"},
         kPlain,
         Setup::kOddName,
         "",
         0,
         kPlain,
         false,
         "",
         ""},
#endif
        {"decode: a file named like an option, after --",
         {u"--decode", u"--", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "",
         0,
         kPlain,
         false,
         "",
         ""},
        // --get
        {"get: a quoted value",
         {u"--get", u"q", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "x y",
         true,
         "",
         ""},
        {"get: an unquoted value",
         {u"--get", u"AB", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "1",
         true,
         "",
         ""},
        {"get: in UTF-8",
         {u"--get", u"--utf-8", u"n", u"system.cfg"},
         "h1\r\nh2\r\nh3\r\nn = \"\xE9\"\r\n",
         Setup::kNone,
         "",
         0,
         "\xC3\xA9",
         true,
         "",
         ""},
        {"get: a name that no line has",
         {u"--get", u"Q", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         3,
         "",
         false,
         "",
         ""},
        {"get: a name that is not a plain name",
         {u"--get", u"a b", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: \"a b\" is not a name of a setting",
         ""},
        {"get: a missing file",
         {u"--get", u"q", u"system.cfg"},
         "",
         Setup::kNoFile,
         "",
         1,
         "",
         false,
         std::string(kNotFound),
         ""},
        // --set
        {"set: a quoted setting keeps its quotes",
         {u"--set", u"q=new value", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "",
         false,
         "",
         "h1\r\nh2\r\nh3\r\nq = \"new value\"\r\nAB=1\r\n"},
        {"set: an unquoted setting stays without",
         {u"--set", u"AB=2", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "",
         false,
         "",
         "h1\r\nh2\r\nh3\r\nq = \"x y\"\r\nAB=2\r\n"},
        {"set: a new setting is added at the end",
         {u"--set", u"c.d=3", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "",
         false,
         "",
         kSettings + "c.d = \"3\"\r\n"},
        {"set: two settings at once",
         {u"--set", u"q=1", u"c=2", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "",
         false,
         "",
         "h1\r\nh2\r\nh3\r\nq = \"1\"\r\nAB=1\r\nc = \"2\"\r\n"},
        {"set: the value it has already writes nothing, so a read-only file is no question",
         {u"--set", u"AB=1", u"system.cfg"},
         kSettings,
         Setup::kReadOnly,
         "",
         0,
         "",
         false,
         "",
         ""},
        {"set: a value with a line break",
         {u"--set", u"q=a\nb", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: The value of q holds a line break",
         ""},
        {"set: a value with a carriage return",
         {u"--set", u"q=a\rb", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: The value of q holds a line break",
         ""},
        {"set: the name ends at the first equals sign",
         {u"--set", u"q=a=b", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         0,
         "",
         false,
         "",
         "h1\r\nh2\r\nh3\r\nq = \"a=b\"\r\nAB=1\r\n"},
        {"set: a value with a double quote",
         {u"--set", u"q=a\"b", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: The value of q holds a double quote",
         ""},
        {"set: a name that is not a plain name",
         {u"--set", u"a-b=1", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: \"a-b\" is not a name of a setting",
         ""},
        {"set: no equals sign",
         {u"--set", u"q", u"system.cfg"},
         kSettings,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: \"q\" is not NAME=VALUE.\n",
         ""},
#if !defined(_WIN32)
        {"set: a name that is not text",
         {u"--set", u"AB=2", u"system.cfg"},
         kPlain,
         Setup::kOddName,
         "",
         0,
         "",
         false,
         "",
         kChanged},
#endif
        {"set: a missing file",
         {u"--set", u"q=1", u"system.cfg"},
         "",
         Setup::kNoFile,
         "",
         1,
         "",
         false,
         std::string(kNotFound),
         ""},
        // --encode
        {"encode",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         kChanged,
         0,
         "",
         false,
         "",
         kChanged},
        {"encode: LF line breaks",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "x\ny\nz\nAB=2\n",
         0,
         "",
         false,
         "",
         kChanged},
        {"encode: from UTF-8",
         {u"--encode", u"--utf-8", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "x\ny\nz\n\xC3\xA9=1\n",
         0,
         "",
         false,
         "",
         kAccented},
        {"encode: from UTF-8 with a byte order mark",
         {u"--encode", u"--utf-8", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "\xEF\xBB\xBFx\ny\nz\nAB=2\n",
         0,
         "",
         false,
         "",
         kChanged},
        {"encode: standard input cut short",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "x\r\ny\r\nz\r\nAB=",
         1,
         "",
         false,
         "syscfg-editor: The text on standard input does not end with a line break",
         ""},
        {"encode: standard input empty",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: Standard input is empty. Nothing was saved.\n",
         ""},
        {"encode: a missing file",
         {u"--encode", u"system.cfg"},
         "",
         Setup::kNoFile,
         kPlain,
         1,
         "",
         false,
         std::string(kNotFound),
         ""},
        {"encode: the file's own text writes nothing",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kReadOnly,
         kPlain,
         0,
         "",
         false,
         "",
         ""},
        // The window's questions as refusals, and the options that allow.
        {"characters the code page lacks are refused",
         {u"--encode", u"--utf-8", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "x\ny\nz\nAB=\xD1\x82\n",
         1,
         "",
         false,
         "syscfg-editor: Some characters cannot be saved as they are (the file is written in code "
         "page 1252):\nLine 4, character 4: \"\xD1\x82\" (U+0442) would become",
         ""},
        {"characters the code page lacks, --lossy",
         {u"--encode", u"--utf-8", u"--lossy", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "x\ny\nz\nAB=\xD1\x82\n",
         0,
         "",
         false,
         "",
         "x\r\ny\r\nz\r\nAB=?\r\n"},
        {"characters the code page lacks in --set are refused",
         {u"--set", u"AB=\u0442", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "",
         1,
         "",
         false,
         "syscfg-editor: Some characters cannot be saved as they are",
         ""},
        {"a change to the first three lines is refused",
         {u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "new\nx\ny\nz\nAB=1\n",
         1,
         "",
         false,
         "syscfg-editor: The first three lines are not those of the file",
         ""},
        {"a change to the first three lines, --header",
         {u"--header", u"--encode", u"system.cfg"},
         kPlain,
         Setup::kNone,
         "new\nx\ny\nz\nAB=1\n",
         0,
         "",
         false,
         "",
         "new\r\nx\r\ny\r\nz\r\nAB=1\r\n"},
        {"a read-only file is refused",
         {u"--set", u"AB=2", u"system.cfg"},
         kPlain,
         Setup::kReadOnly,
         "",
         1,
         "",
         false,
         "syscfg-editor: system.cfg is marked read-only",
         ""},
        {"a read-only file, --keep-read-only",
         {u"--set", u"AB=2", u"--keep-read-only", u"system.cfg"},
         kPlain,
         Setup::kReadOnly,
         "",
         0,
         "",
         false,
         "",
         kChanged},
        {"the game running is refused",
         {u"--set", u"AB=2", u"system.cfg"},
         kPlain,
         Setup::kGameRunning,
         "",
         1,
         "",
         false,
         "syscfg-editor: Aion client is running, and the game writes its settings over "
         "system.cfg when it exits.\nNothing was saved",
         ""},
        {"the game running, --while-running",
         {u"--encode", u"--while-running", u"system.cfg"},
         kPlain,
         Setup::kGameRunning,
         kChanged,
         0,
         "",
         false,
         "syscfg-editor: Aion client is running: when it exits, the game writes its settings over "
         "system.cfg, and what it writes then replaces what is saved now.\n",
         kChanged},
    };
    return cases;
}

void RunCase(const ScriptCase& c, const Environment& environment = {}) {
    // Names the case in every failure below it, since all the cases run inside one test.
    SCOPED_TRACE(c.name);
    const CaseFolder folder;
    const bool odd = c.setup == Setup::kOddName;
    const std::filesystem::path name = odd ? kOddName : std::filesystem::path("system.cfg");
    const std::filesystem::path path = folder.path() / name;
    // A kNoFile case writes nothing. Any other case stores the plain text in its stored form
    // through StoredBytes. The read-only flag is set only after the write.
    if (c.setup != Setup::kNoFile) folder.Write(name, StoredBytes(c.file));
    if (c.setup == Setup::kReadOnly) SetReadOnly(path, true);
    std::vector<std::u16string> arguments = c.arguments;
    // Every "system.cfg" argument is swapped for the odd name's argument, wherever it stands among
    // the options.
    if (odd)
        std::replace(arguments.begin(), arguments.end(), std::u16string(u"system.cfg"),
                     OddNameArgument());

    // The case folder is the working directory, so the relative "system.cfg" resolves to the
    // case's file.
    const Finished finished = RunProgram({arguments, folder.path(), c.input, environment});

    EXPECT_EQ(finished.exitCode, c.exitCode);
    // For a printed value, the output must be the value followed by the line break AsPrinted
    // gives. For example, "--get q" must print "x y" and one break.
    EXPECT_EQ(finished.output, c.printedLine ? c.output + AsPrinted("\n") : c.output);
    // With no errors expected the stream must be empty. Otherwise only its start is compared, so
    // longer details after the expected text are allowed.
    if (c.errors.empty()) {
        EXPECT_EQ(finished.errors, "");
    } else {
        std::string errors = c.errors;
        // Only the first "{FILE}" is replaced; 6 is its length. PathText gives the full path as
        // the program writes it.
        if (const std::size_t file = errors.find("{FILE}"); file != std::string::npos)
            errors.replace(file, 6, PathText(path));
        // The actual stream is cut to the expected length and must equal it. A shorter stream
        // cannot match.
        EXPECT_EQ(finished.errors.substr(0, AsPrinted(errors).size()), AsPrinted(errors))
            << finished.errors;
    }
    // A missing file must stay missing: no command may create it.
    if (c.setup == Setup::kNoFile) {
        EXPECT_FALSE(std::filesystem::exists(path));
    } else {
        // An empty after means the file must hold exactly its first stored bytes.
        EXPECT_EQ(TestFolder::Read(path), StoredBytes(c.after.empty() ? c.file : c.after));
        // The flag is compared both ways, so a save may neither set it nor clear it.
        EXPECT_EQ(IsReadOnly(path), c.setup == Setup::kReadOnly) << "read-only it stays";
        // Cleared before the folder goes out of scope, so nothing read-only is left in it.
        SetReadOnly(path, false);
    }
}

TEST(ScriptCommandTest, AnswersEachCaseWithItsBytesAndExitCode) {
    for (const ScriptCase& c : Cases()) {
        // The game-running cases need a desktop with the client's window, so they run only in the
        // test below.
        if (c.setup != Setup::kGameRunning) RunCase(c);
    }
}

// The game is seen by its window, on the desktop the program is given.
TEST(ScriptCommandTest, RefusesWhileTheGameRunsUnlessAllowed) {
    const GameWindow game;
    // GameWindow explains what is missing when it cannot provide the window, and that reason is
    // printed with the skip.
    if (!game.missing().empty()) GTEST_SKIP() << "no window for the game here: " << game.missing();
    for (const ScriptCase& c : Cases()) {
        // The game-running cases get the environment of the desktop where the game's window is
        // shown.
        if (c.setup == Setup::kGameRunning) RunCase(c, game.environment());
    }
}

// What --decode prints, --encode saves as the very bytes it came from, into
// a file that held other text: the way a script edits the file.
TEST(ScriptCommandTest, DecodeThenEncodeGivesTheSameBytes) {
    // Three header lines, then 5000 quoted settings. A value is i*7919 mod 100000; for i = 13 that
    // is 102947 mod 100000 = 2947.
    std::string large = "-- settings --\r\nversion = 4.7\r\nedition 1\r\n";
    for (int i = 0; i < 5000; ++i)
        large += "g_option_" + std::to_string(i) + " = \"" + std::to_string(i * 7919 % 100000) +
                 "\"\r\n";
    struct Case {
        const char* name;
        std::string plain;
    };
    const Case files[] = {
        {"a short file", kPlain},
        {"settings", kSettings},
        {"a letter outside ASCII", kAccented},
        {"header lines alone", "a\r\nb\r\nc\r\n"},
        {"5,000 settings", large},
    };
    // Every file is run twice, once in the code page and once with --utf-8 on both commands.
    for (const bool utf8 : {false, true}) {
        for (const Case& c : files) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", in UTF-8" : ""));
            const CaseFolder folder;
            const std::filesystem::path original = folder.Write("system.cfg", StoredBytes(c.plain));
            // The same first lines, so that no question stands in the way.
            const std::string header = HeaderOf(c.plain);
            // other.cfg differs after its header, so the encode really writes. If it held the same
            // text, the save would write nothing and prove nothing.
            const std::filesystem::path other =
                folder.Write("other.cfg", StoredBytes(header + "other = 0\r\n"));

            std::vector<std::u16string> decode = {u"--decode", u"system.cfg"};
            std::vector<std::u16string> encode = {u"--encode", u"other.cfg"};
            if (utf8) {
                // The option goes before the command word here, while the case table puts it
                // after.
                decode.insert(decode.begin(), u"--utf-8");
                encode.insert(encode.begin(), u"--utf-8");
            }
            const Finished decoded = RunProgram({decode, folder.path(), "", {}});
            ASSERT_EQ(decoded.exitCode, 0) << decoded.errors;
            // The decoded output is fed unchanged as the encode's standard input.
            const Finished encoded = RunProgram({encode, folder.path(), decoded.output, {}});
            EXPECT_EQ(encoded.exitCode, 0) << encoded.errors;
            EXPECT_EQ(encoded.errors, "");
            // The bytes are compared, not the text, so any change in line breaks or encoding shows
            // up as a failure.
            EXPECT_EQ(TestFolder::Read(other), TestFolder::Read(original));
        }
    }
}

// What --history prints of each version: its number, the time it was kept
// (local, to the second) and its size, one line each, newest first.
void ExpectListed(const Finished& listed, const std::vector<std::size_t>& sizes) {
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.errors, "");
    std::vector<std::string> lines;
    const std::string lineBreak = AsPrinted("\n");
    // Splits at each printed line break. Text after the last break is not collected, so the count
    // check below catches a missing or extra line.
    for (std::size_t start = 0, end;
         (end = listed.output.find(lineBreak, start)) != std::string::npos;
         start = end + lineBreak.size())
        lines.push_back(listed.output.substr(start, end - start));
    ASSERT_EQ(lines.size(), sizes.size()) << listed.output;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::string number = std::to_string(i + 1) + "  ";
        const std::string size = "  " + std::to_string(sizes[i]) + " bytes";
        EXPECT_EQ(lines[i].substr(0, number.size()), number);
        // "2026-12-14 19:30:05"
        EXPECT_EQ(lines[i].size(), number.size() + 19 + size.size());
        EXPECT_EQ(lines[i].substr(number.size() + 19), size);
    }
}

// Three saves, the list, an earlier version printed and saved back: the
// restore keeps what it replaced, as every save does, so the list has four,
// and the file holds the restored text.
TEST(ScriptCommandTest, HistoryListsWhatEachSaveReplacedAndRestoreSavesAnEarlierOne) {
    const CaseFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", StoredBytes(kPlain));
    // Points the program's records of saves at this case's folder, so each run of the test starts
    // with no kept versions.
    const Environment environment = {{kStateVariable, (folder.path() / "state").string()}};
    const auto run = [&](std::vector<std::u16string> arguments) {
        arguments.push_back(u"system.cfg");
        return RunProgram({arguments, folder.path(), "", environment});
    };
    const std::string texts[] = {kPlain, "x\r\ny\r\nz\r\nAB=22\r\n", "x\r\ny\r\nz\r\nAB=333\r\n",
                                 "x\r\ny\r\nz\r\nAB=4444\r\n"};
    // Each save keeps what it replaced. After the three saves the kept texts are kPlain (15
    // bytes), AB=22 (16) and AB=333 (17), listed newest first as 17, 16, 15.
    for (const char16_t* value : {u"AB=22", u"AB=333", u"AB=4444"}) {
        const Finished saved = run({u"--set", value});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors;
    }
    ExpectListed(run({u"--history"}), {texts[2].size(), texts[1].size(), texts[0].size()});

    // Version 2 is the second newest, the AB=22 text.
    const Finished earlier = run({u"--decode-earlier", u"2"});
    EXPECT_EQ(earlier.exitCode, 0) << earlier.errors;
    EXPECT_EQ(earlier.output, texts[1]);

    // The restore is itself a save, so it keeps the AB=4444 text (18 bytes) as the new version 1.
    // The list then reads 18, 17, 16, 15.
    const Finished restored = run({u"--restore", u"2"});
    EXPECT_EQ(restored.exitCode, 0) << restored.errors;
    EXPECT_EQ(restored.errors, "");
    EXPECT_EQ(TestFolder::Read(path), StoredBytes(texts[1]));
    ExpectListed(run({u"--history"}),
                 {texts[3].size(), texts[2].size(), texts[1].size(), texts[0].size()});
    EXPECT_EQ(run({u"--decode-earlier", u"1"}).output, texts[3]);

    // Asking for a version beyond the four that are kept gives exit 1 and one exact line that
    // names the count. The file stays as the restore left it.
    const Finished missing = run({u"--restore", u"5"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.errors, AsPrinted("syscfg-editor: \"" + PathText(path) +
                                        "\" has no kept version 5: there are 4 (--history lists "
                                        "them).\n"));
    EXPECT_EQ(TestFolder::Read(path), StoredBytes(texts[1]));
}

}  // namespace
