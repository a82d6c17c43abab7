// WriteConfigFile against what only Windows has: attributes, links, device
// names, the limit on path lengths, and the way through the temporary folder
// with the shell's move.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "config/win_files.h"
#include "file_tests.h"
#include "step_action.h"
#include "test_support_win.h"
#include "tests/support/test_environment.h"

namespace {

namespace step = platform::step;

using namespace testing_support;

class WindowsWriterTest : public WriterTest {
  protected:
    void TearDown() override {
        atStep.reset();
        WriterTest::TearDown();
    }

    // Runs `action` once, when the save reaches `step`.
    void At(const char* step, std::function<void()> action) {
        atStep.emplace(step, std::move(action));
    }

    std::optional<StepAction> atStep;
};

TEST_F(WindowsWriterTest, AReadOnlyFileInAWritableFolderIsRefused) {
    ASSERT_TRUE(PermissionsApply()) << "file permissions do not stop this process (Wine as root?)";
    SetAttributes(config, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{kWriteAccess + ("Cannot open file \"" + config + "\". " +
                                                       SystemSentence(ERROR_ACCESS_DENIED))});
    SetAttributes(config, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// Saved anyway, the new content arrives marked: no moment shows it unmarked.
TEST_F(WindowsWriterTest, AMarkedFileSavedAnywayStaysMarked) {
    // Hidden first: Wine keeps that in an extended attribute, which a file
    // that is read-only already cannot be given.
    SetAttributes(config, FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(config, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(AttributesOf(config) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Every step, not one: where the file has its name (a moment it is away,
    // moved aside, shows no content at all).
    static std::vector<std::string> unmarkedAt;
    static std::string watched;
    unmarkedAt.clear();
    watched = config;
    platform::SetStepHook([](const char* step) {
        if (Exists(watched) && (AttributesOf(watched) & FILE_ATTRIBUTE_READONLY) == 0)
            unmarkedAt.emplace_back(step);
    });
    EXPECT_TRUE(WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain));
    platform::SetStepHook(nullptr);
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(unmarkedAt, std::vector<std::string>{}) << "the file was unmarked at these steps";
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(AttributesOf(config) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    SetAttributes(config, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsWriterTest, TheFileKeepsItsAttributes) {
    SetAttributes(config, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_NE(AttributesOf(config) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST_F(WindowsWriterTest, ALinkStaysALink) {
    if (!CanMakeFileLinks()) GTEST_SKIP() << kNoLinks;
    WriteFile(folder / "real.cfg", kOldBytes);
    RemoveEntry(config);
    MakeFileLink(folder / "real.cfg", config);
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_NE(AttributesOf(config) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(ReadFile(folder / "real.cfg"), kNewBytes);
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"real.cfg", "system.cfg"}));
}

TEST_F(WindowsWriterTest, ADeviceNameIsRefusedWithoutHanging) {
    ConfigPath = U16(folder / "CON");
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{
                  kWriteAccess +
                  std::string("Cannot open file \"\\\\.\\CON\". It is a device, not a file on a "
                              "disk")});
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST_F(WindowsWriterTest, APathLongerThanWindowsAllowsIsRefusedWhole) {
    const std::string path = LongFolder(folder);
    const std::string longConfig = path + "\\system.cfg";
    WriteFile(longConfig, kOldBytes);
    ConfigPath = U16(longConfig);
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{kWriteAccess + ("Cannot open file \"" + longConfig +
                                                       "\". Its path is longer than the 259 "
                                                       "characters that Windows allows for a file "
                                                       "name")});
    EXPECT_EQ(ReadFile(longConfig), kOldBytes);
    EXPECT_EQ(ListFolder(path), std::vector<std::string>{"system.cfg"});
}

// Whatever stops the new file from taking the old one's place, the old one
// stays whole and nothing is left beside it.
TEST_F(WindowsWriterTest, AReplaceThatFailsLeavesTheOldFileWhole) {
    std::optional<HeldFile> held;
    At(step::kStaged, [&] { held.emplace(PathOf(config)); });
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(
        recorder.notices[0].rfind(kWriteAccess + ("Cannot write file \"" + config + "\". "), 0), 0u)
        << recorder.notices[0];
    held.reset();
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// A file marked read-only is moved aside before the new one takes its name.
// Where the new one cannot take it, the old one goes back; where that cannot
// either, the pair stays for the next load, which puts the new content in
// place. Another program's file that took the name meanwhile stands.
struct MarkedSwapCase {
    const char* name;
    bool holdAside;         // the file moved aside is held as well as the new one
    bool gameWrites;        // another program writes the file instead of holding
    DWORD error;            // what the save says
    const char* afterSave;  // the file's content then: "old", "game" or missing
    const char* afterLoad;  // and after the next load: "old", "new" or "game"
};

void PrintTo(const MarkedSwapCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkedSwapTest : public WindowsWriterTest,
                       public ::testing::WithParamInterface<MarkedSwapCase> {};

// The first name of ours with `mark` in `folder`.
std::string OursMarked(const std::string& folder, const std::string& mark) {
    for (const std::string& name : ListFolder(folder))
        if (name.rfind(".system.cfg" + mark, 0) == 0) return folder + "/" + name;
    return {};
}

TEST_P(MarkedSwapTest, TheFileIsOldNewOrTheOtherProgramsAfterTheNextLoad) {
    const MarkedSwapCase& c = GetParam();
    const std::string game = "game\r\nwrote\r\nthis\r\n";
    const auto content = [&](const std::string& which) {
        return which == "old" ? kOldBytes : which == "new" ? kNewBytes : game;
    };
    SetAttributes(config, FILE_ATTRIBUTE_READONLY);
    {
        std::optional<HeldFile> heldWhole;
        std::optional<HeldFile> heldAside;
        At(step::kRemoved, [&] {
            if (c.gameWrites) {
                WriteFile(config, game);
                return;
            }
            heldWhole.emplace(PathOf(OursMarked(folder.path(), ".syscfg-new-")));
            if (c.holdAside) heldAside.emplace(PathOf(OursMarked(folder.path(), ".syscfg-old-")));
        });
        EXPECT_FALSE(WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain));
        EXPECT_EQ(recorder.notices,
                  std::vector<std::string>{kWriteAccess + "Cannot write file \"" + config + "\". " +
                                           SystemSentence(c.error)});
        if (c.afterSave == nullptr) {
            EXPECT_FALSE(Exists(config));
        } else if (!Exists(config)) {
            ADD_FAILURE() << "the save left the file missing";
        } else {
            EXPECT_EQ(ReadFile(config), content(c.afterSave));
        }
    }
    recorder.notices.clear();
    ConfigLines lines;
    EXPECT_TRUE(ReadConfigFile(lines));
    EXPECT_EQ(lines, DecodedLines(content(c.afterLoad)));
    EXPECT_EQ(recorder.notices,
              std::string(c.afterLoad) == "new"
                  ? std::vector<std::string>{"The last save of this file was interrupted after "
                                             "its new content was written whole, and the file was "
                                             "missing.\r\nThe file has been put back with the "
                                             "content of that save."}
                  : std::vector<std::string>{});
    if (!c.gameWrites) {
        EXPECT_NE(AttributesOf(config) & FILE_ATTRIBUTE_READONLY, 0u) << "the file lost its mark";
    }
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    SetAttributes(config, FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkedSwapTest,
                         ::testing::Values(MarkedSwapCase{"TheOldFileGoesBack", false, false,
                                                          ERROR_SHARING_VIOLATION, "old", "old"},
                                           MarkedSwapCase{"NeitherCanTakeTheName", true, false,
                                                          ERROR_SHARING_VIOLATION, nullptr, "new"},
                                           MarkedSwapCase{"AnotherProgramTookTheName", false, true,
                                                          ERROR_ALREADY_EXISTS, "game", "game"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The new content takes the file's place with the file's owner, group and
// access list. Wine keeps no access list of its own on a file: it turns one
// into the Unix mode and makes one from the mode when asked, so there an
// entry that changes the mode is what can be seen to go over.
TEST_F(WindowsWriterTest, TheFileKeepsWhoMayDoWhatWithIt) {
    const std::string fresh = folder / "fresh.cfg";
    WriteFile(fresh, kOldBytes);
    GrantAccess(config, WinWorldSid, FILE_ALL_ACCESS, Inheritance::kKept);
    const std::string before = SecurityOf(config);
    if (before == SecurityOf(fresh))
        GTEST_SKIP() << "an entry that allows everyone everything does not change what this "
                        "system reads back of a file's security";
    RemoveEntry(fresh);
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(SecurityOf(config), before);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST_F(WindowsWriterTest, TheFileKeepsAnAddedAccessEntryAndItsListsProtection) {
    GrantAccess(config, WinBuiltinGuestsSid, FILE_GENERIC_READ, Inheritance::kBlocked);
    const std::string before = SecurityOf(config);
    // The guests' entry in the text form, and the flag of a list that takes
    // nothing from its folder.
    if (before.find(";;;BG)") == std::string::npos || before.find("D:P") == std::string::npos)
        GTEST_SKIP() << "this system keeps no access list of a file's own (Wine turns one into "
                        "the Unix mode, which has no place for an entry for guests or for the "
                        "list's protection): " +
                            before;
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(SecurityOf(config), before);
}

// The way through the temporary folder: the configuration file's folder takes
// no new file, as a game folder under Program Files does for a user. The
// temporary folder is one of the test's own, through TMP.
class TempFolderWriteTest : public WindowsWriterTest {
  protected:
    void SetUp() override {
        WindowsWriterTest::SetUp();
        ASSERT_TRUE(PermissionsApply())
            << "file permissions do not stop this process (Wine as root?)";
        MakeFolder(folder / "game");
        MakeFolder(folder / "temp");
        config = folder / "game/system.cfg";
        WriteFile(config, kOldBytes);
        ConfigPath = U16(config);
        environment.Set("TMP", folder / "temp" + "\\");
        denied.emplace(folder / "game", kAddEntries);
    }
    void TearDown() override {
        denied.reset();
        WindowsWriterTest::TearDown();
    }

    std::string KeptCopies() { return folder / "temp/syscfg-editor"; }

    // The copies that saves have kept, each in a folder of its own.
    std::vector<std::string> Copies() {
        std::vector<std::string> copies;
        if (!Exists(KeptCopies())) return copies;
        for (const std::string& save : ListFolder(KeptCopies())) {
            for (const std::string& copy : ListFolder(KeptCopies() + "/" + save))
                copies.push_back(NativePath(KeptCopies() + "/" + save + "/" + copy));
        }
        return copies;
    }

    // The one copy that the saves so far kept.
    std::string TempCopy() {
        const std::vector<std::string> copies = Copies();
        EXPECT_EQ(copies.size(), 1u);
        return copies.empty() ? std::string() : copies.front();
    }

    ScopedEnvironment environment;
    std::optional<DeniedAccess> denied;
};

// Under Wine no one asks for rights: lifting the denial once the probe has
// failed stands for the user granting them.
TEST_F(TempFolderWriteTest, AMoveThatSucceedsReplacesTheFile) {
    At(step::kProbed, [&] { denied->Lift(); });
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kNoDirectAccess});
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_TRUE(ListFolder(KeptCopies()).empty());
    EXPECT_EQ(ListFolder(folder / "game"), std::vector<std::string>{"system.cfg"});
}

// Wine's shell asks no one and reports the refused move as done; the file
// says otherwise.
const std::string kMoveReportedDone =
    "The shell reported the move done, but the saved text is still where it was.";

TEST_F(TempFolderWriteTest, AMoveThatFailsLeavesTheFileAndKeepsTheCopy) {
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices,
              (std::vector<std::string>{kNoDirectAccess,
                                        MoveFailedKeeping(TempCopy(), kMoveReportedDone)}));
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ReadFile(TempCopy()), kNewBytes);
    EXPECT_EQ(ListFolder(folder / "game"), std::vector<std::string>{"system.cfg"});
}

// A copy that a message named stays as it was: each save has a folder of its
// own. A newer copy of the file takes the older one's place, and a later save
// of the file that succeeds takes it away.
TEST_F(TempFolderWriteTest, AKeptCopyStaysUntilTheFileIsSaved) {
    EXPECT_FALSE(WriteConfigFile({u"first"}));
    const std::string first = TempCopy();
    EXPECT_EQ(ReadFile(first), "first\r\n");
    EXPECT_FALSE(WriteConfigFile({u"second"}));
    EXPECT_EQ(ReadFile(TempCopy()), "second\r\n");
    EXPECT_FALSE(Exists(first));
    At(step::kProbed, [&] { denied->Lift(); });
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_TRUE(ListFolder(KeptCopies()).empty());
}

// Players mark the file read-only so that the game keeps their settings; in a
// folder that only an administrator may change, Yes to the question goes the
// one elevated way, and the new content travels marked: the program never
// takes the mark off itself, which it has no rights to there.
TEST_F(TempFolderWriteTest, AMarkedFileGoesTheElevatedWayAndStaysMarked) {
    SetAttributes(config, FILE_ATTRIBUTE_READONLY);
    At(step::kProbed, [&] { denied->Lift(); });
    std::vector<bool> markedWhenMoved;
    SetBlockingStepRunner([&](const std::function<void()>& step) {
        markedWhenMoved.push_back((AttributesOf(config) & FILE_ATTRIBUTE_READONLY) != 0);
        step();
    });
    const bool saved = WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain);
    SetBlockingStepRunner(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(markedWhenMoved, std::vector<bool>{true});
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kNoDirectAccess});
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_NE(AttributesOf(config) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(ListFolder(KeptCopies()).empty());
    SetAttributes(config, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(TempFolderWriteTest, AMarkedFileWhoseMoveFailsStaysAsItWasAndTheCopyIsNamed) {
    SetAttributes(config, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain));
    EXPECT_EQ(recorder.notices,
              (std::vector<std::string>{kNoDirectAccess,
                                        MoveFailedKeeping(TempCopy(), kMoveReportedDone)}));
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_NE(AttributesOf(config) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFile(TempCopy()), kNewBytes);
    SetAttributes(config, FILE_ATTRIBUTE_NORMAL);
}

// The shell's move stood in for: its answer when the user refuses the prompt
// for rights or gives no password, and when it cannot move the file. The
// reason goes under the first line, and the copy is still named.
int shellResult = 0;
BOOL shellAborted = FALSE;
std::vector<std::pair<std::wstring, std::wstring>> shellMoves;

std::string WithBackslashes(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string WithBackslashes(const std::wstring& path) {
    return WithBackslashes(ToUtf8(platform::win::Utf16(path)));
}

int WINAPI StandInShellMove(SHFILEOPSTRUCTW* operation) {
    shellMoves.emplace_back(operation->pFrom, operation->pTo);
    operation->fAnyOperationsAborted = shellAborted;
    return shellResult;
}

TEST_F(TempFolderWriteTest, AMoveThatFailsSaysWhyAndKeepsTheCopy) {
    using platform::win::ElevationPrompt;
    const ElevationPrompt prompt = platform::win::ElevationPromptOfThisUser();
    struct Case {
        int result;
        BOOL aborted;
        std::string reason;
    };
    const Case cases[] = {
        {ERROR_CANCELLED, TRUE, platform::win::ShellMoveFailure(ERROR_CANCELLED, true, prompt)},
        {ERROR_ACCESS_DENIED, FALSE,
         "The shell could not move the saved text over the file: " +
             SystemSentence(ERROR_ACCESS_DENIED) + "."},
    };
    platform::win::SetShellFileOperation(StandInShellMove);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        shellResult = c.result;
        shellAborted = c.aborted;
        shellMoves.clear();
        recorder.notices.clear();
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        const std::string copy = Copies().empty() ? std::string() : Copies().back();
        EXPECT_EQ(recorder.notices,
                  (std::vector<std::string>{kNoDirectAccess, MoveFailedKeeping(copy, c.reason)}));
        ASSERT_EQ(shellMoves.size(), 1u);
        // The copy named is the one moved, over the file.
        EXPECT_EQ(WithBackslashes(shellMoves[0].first), WithBackslashes(copy));
        EXPECT_EQ(WithBackslashes(shellMoves[0].second), WithBackslashes(config));
        EXPECT_EQ(ReadFile(config), kOldBytes);
        EXPECT_EQ(ReadFile(copy), kNewBytes);
        for (const std::string& kept : Copies()) RemoveEntry(kept);
    }
    platform::win::SetShellFileOperation(nullptr);
}

// What each answer of the shell means to the user, by the prompt that the
// user is shown: members of the administrators answer Yes or No, other users
// type an administrator's password.
TEST(ShellMoveFailureTest, EachAnswerHasItsReasonInTheUsersTerms) {
    using platform::win::ElevationPrompt;
    const std::string refused =
        "The request for administrator rights was refused at the prompt, so nothing was changed.";
    const std::string noPassword =
        "No administrator's password was given at the prompt, so nothing was changed.";
    struct Case {
        int result;
        bool aborted;
        ElevationPrompt prompt;
        std::string reason;
    };
    const Case cases[] = {
        {ERROR_CANCELLED, true, ElevationPrompt::kConsent, refused},
        {ERROR_CANCELLED, false, ElevationPrompt::kConsent, refused},
        {0, true, ElevationPrompt::kConsent, refused},
        {ERROR_CANCELLED, true, ElevationPrompt::kCredentials, noPassword},
        {ERROR_CANCELLED, true, ElevationPrompt::kNone,
         "The move was cancelled, so nothing was changed."},
        {ERROR_ACCESS_DENIED, false, ElevationPrompt::kConsent,
         "The shell could not move the saved text over the file: " +
             SystemSentence(ERROR_ACCESS_DENIED) + "."},
        // The codes of the shell's own from before Win32 errors.
        {0x78, false, ElevationPrompt::kCredentials,
         "The shell could not move the saved text over the file (its error 0x78)."},
        {0, false, ElevationPrompt::kConsent,
         "The shell reported the move done, but the saved text is still where it was."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win::ShellMoveFailure(c.result, c.aborted, c.prompt), c.reason)
            << c.result << (c.aborted ? " aborted" : "");
    }
}

// What a write refused part way leaves: CTest runs these alone, under a file
// size limit that stands for a full disk (cmake/wine-run.sh runs Wine; the
// limit is Linux's, which Wine reports as a failed write).
std::size_t FileSizeLimit() {
    wchar_t value[32] = {};
    const DWORD n = GetEnvironmentVariableW(L"SYSCFG_FILE_SIZE_LIMIT", value, 32);
    return n > 0 && n < 32 ? std::stoul(std::wstring(value, n)) : 0;
}

// Lines that encode to more bytes than the limit lets a file have.
ConfigLines LinesLargerThan(std::size_t size) {
    ConfigLines lines = {u"x", u"y", u"z"};
    for (std::size_t total = 0; total <= size; total += 66)
        lines.push_back(std::u16string(64, u'k'));
    return lines;
}

// Why the limit cannot be tried here; nothing when a file in `folder` cannot
// grow past it.
std::optional<std::string> NoFileSizeLimit(const TempFolder& folder) {
    if (FileSizeLimit() == 0)
        return "runs only under the file size limit that CTest sets (SYSCFG_FILE_SIZE_LIMIT)";
    const std::string probe = folder / "limit-probe";
    bool refused = false;
    try {
        WriteFile(probe, std::string(FileSizeLimit() + 1, 'p'));
    } catch (const std::runtime_error&) {
        refused = true;
    }
    RemoveEntry(probe);
    if (refused) return std::nullopt;
    return "a file here grows past SYSCFG_FILE_SIZE_LIMIT: no limit is in force";
}

class FileSizeLimitDirect : public WindowsWriterTest {};

TEST_F(FileSizeLimitDirect, AWriteRefusedPartWayLeavesTheOldFileAndNothingElse) {
    if (const auto why = NoFileSizeLimit(folder)) GTEST_SKIP() << *why;
    EXPECT_FALSE(WriteConfigFile(LinesLargerThan(FileSizeLimit())));
    ASSERT_EQ(recorder.notices.size(), 1u);
    EXPECT_EQ(
        recorder.notices[0].rfind(kWriteAccess + ("Cannot write file \"" + config + "\". "), 0), 0u)
        << recorder.notices[0];
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// A file where the folder for the copies would be: no copy can be made, and
// nothing is moved.
TEST_F(TempFolderWriteTest, ACopyThatCannotBeCreatedEndsTheSave) {
    WriteFile(KeptCopies(), "a file of the user's");
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[0], kNoDirectAccess);
    EXPECT_EQ(recorder.notices[1].rfind(
                  kCannotContinue + ("Cannot create file \"" + KeptCopies() + "\\save-"), 0),
              0u)
        << recorder.notices[1];
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ReadFile(KeptCopies()), "a file of the user's");
}

// A temporary folder whose path does not fit the 260 characters asked for is
// refused whole, never cut to some other folder. Windows then tells the length
// it needs; Wine fails the call.
TEST_F(TempFolderWriteTest, ATemporaryFolderPathTooLongEndsTheSave) {
    const std::string longTemp = folder / std::string(300, 't') + "\\";
    environment.Set("TMP", longTemp);
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[0], kNoDirectAccess);
    const std::string tooLong = kCannotContinue + ("Cannot use the temporary folder \"" + longTemp +
                                                   "\". Its path is longer than the 259 "
                                                   "characters that Windows allows for a file "
                                                   "name");
    const std::string failed = kCannotContinue + ("Cannot find the temporary folder. " +
                                                  SystemSentence(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(recorder.notices[1] == tooLong || recorder.notices[1] == failed)
        << recorder.notices[1];
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

class FileSizeLimitTempFolder : public TempFolderWriteTest {};

// The copy in the temporary folder holds part of the text at most: it is
// removed, so that no later move can take it for the file.
TEST_F(FileSizeLimitTempFolder, ACopyRefusedPartWayIsRemoved) {
    if (const auto why = NoFileSizeLimit(folder)) GTEST_SKIP() << *why;
    EXPECT_FALSE(WriteConfigFile(LinesLargerThan(FileSizeLimit())));
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[0], kNoDirectAccess);
    EXPECT_EQ(recorder.notices[1].rfind(
                  kCannotContinue + ("Cannot write file \"" + KeptCopies() + "\\save-"), 0),
              0u)
        << recorder.notices[1];
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_TRUE(ListFolder(KeptCopies()).empty());
}

}  // namespace
