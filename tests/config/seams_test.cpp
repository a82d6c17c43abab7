// Conditions of other systems, made here by standing in for functions of the
// C library in this test program: NFS, where an exclusive flock needs a file
// open for writing and no file can be made unnamed (O_TMPFILE); a file
// system that refuses an extended attribute or a mode to a file; a program
// installed without its helper for elevated moves; an iconv without a code page's
// converter (some systems ship the double-byte ones in a package of their own); a disk that fails
// to flush a folder; another program that writes the file while it is read; and a full disk on a
// system that gives the tests no small file system of their own to fill (a chroot, a container
// without the right to mount).
//
// CTest runs this program with LC_ALL=ru_RU.UTF-8: code page 1251. Each
// switch of a stand-in is set for one case (ScopedValue) and off again after.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/codepage.h"
#include "config/codepage_testing.h"
#include "config/config_file.h"
#include "config/history.h"
#include "config/platform.h"
#include "save_scene.h"
#include "test_support_posix.h"
#include "tests/support/program_texts.h"
#include "tests/support/test_environment.h"

namespace {

namespace step = platform::step;

bool nfsLocks = false;
// An open that asks for an unnamed file fails as it does on NFS.
bool noUnnamedFiles = false;
// Setting this extended attribute on any file fails with EPERM.
std::string refusedAttribute;
// Giving the file at this path the mode `refusedMode` fails with EPERM.
std::string modeRefusedTo;
mode_t refusedMode = 0;
// The program's own path, as /proc/self/exe gives it, where set.
std::string programPath;
std::string missingConverter;
// The next flush of a folder fails with EIO.
bool failFolderFlush = false;
// Another program changes the length of `changingFile` by `sizeChange` bytes
// as soon as this program starts to read it: appends to it, or cuts it short.
std::string changingFile;
long sizeChange = 0;

bool IsFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Opens(int fd, const std::string& path) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<std::size_t>(n)) == path;
}

// The space left on a full disk, while there is one: a write that makes a
// file longer takes its growth from it, writes what fits and then fails with
// ENOSPC, as a full file system does. A write within a file needs no space.
std::optional<std::size_t> spaceLeft;

// How much longer a write of `count` bytes at `at` makes a file of `size`.
std::size_t Growth(off_t at, std::size_t count, off_t size) {
    const auto end = static_cast<std::size_t>(at) + count;
    const auto known = static_cast<std::size_t>(std::max(at, size));
    return end > known ? end - known : 0;
}

bool Names(const char* iconvName, const std::string& codePage) {
    return std::strncmp(iconvName, codePage.c_str(), codePage.size()) == 0 &&
           (iconvName[codePage.size()] == '\0' || iconvName[codePage.size()] == '/');
}

}  // namespace

extern "C" int flock(int fd, int operation) {
    if (nfsLocks && (operation & LOCK_EX) != 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (!refusedAttribute.empty() && refusedAttribute == name) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

extern "C" int fchmod(int fd, mode_t mode) {
    if (!modeRefusedTo.empty() && (mode & 07777) == refusedMode && Opens(fd, modeRefusedTo)) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) {
    if (!programPath.empty() && std::strcmp(path, "/proc/self/exe") == 0) {
        const std::size_t n = std::min(size, programPath.size());
        std::memcpy(buffer, programPath.data(), n);
        return static_cast<ssize_t>(n);
    }
    return ::syscall(SYS_readlinkat, AT_FDCWD, path, buffer, size);
}

extern "C" int fsync(int fd) {
    if (failFolderFlush && IsFolder(fd)) {
        failFolderFlush = false;
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    if (!changingFile.empty() && Opens(fd, changingFile)) {
        const int writer = static_cast<int>(
            ::syscall(SYS_open, changingFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (writer >= 0) {
            struct stat st {};
            ::fstat(writer, &st);
            if (sizeChange < 0) {
                ::syscall(SYS_ftruncate, writer, st.st_size + sizeChange);
            } else {
                const std::string more(static_cast<std::size_t>(sizeChange), 'm');
                ::syscall(SYS_write, writer, more.data(), more.size());
            }
            ::syscall(SYS_close, writer);
        }
        changingFile.clear();
    }
    return ::syscall(SYS_read, fd, buffer, size);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    struct stat st {};
    const off_t at = spaceLeft ? ::lseek(fd, 0, SEEK_CUR) : -1;
    const bool takesSpace = at >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (takesSpace) {
        const std::size_t needed = Growth(at, count, st.st_size);
        if (needed > *spaceLeft) count -= needed - *spaceLeft;
        if (count == 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    const ssize_t done = ::syscall(SYS_write, fd, bytes, count);
    if (takesSpace && done > 0)
        *spaceLeft -= Growth(at, static_cast<std::size_t>(done), st.st_size);
    return done;
}

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    if (!missingConverter.empty() &&
        (Names(to, missingConverter) || Names(from, missingConverter))) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    using IconvOpen = iconv_t (*)(const char*, const char*);
    static const auto real = reinterpret_cast<IconvOpen>(::dlsym(RTLD_NEXT, "iconv_open"));
    return real(to, from);
}

namespace {

using namespace testing_support;

class NfsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(config, "x\r\ny\r\n");
        ConfigPath = U16(config);
    }
    void TearDown() override { ConfigPath.clear(); }

    const ScopedValue<bool> nfs{nfsLocks, true};
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    NoticeRecorder recorder;
};

TEST_F(NfsTest, ALoadTakesASharedLockWhereAnExclusiveOneIsRefused) {
    ConfigLines lines;
    EXPECT_TRUE(ReadConfigFile(lines));
    EXPECT_EQ(lines, (ConfigLines{u"x", u"y"}));
    EXPECT_TRUE(WriteConfigFile({u"saved"}));
    EXPECT_EQ(ReadFile(config), "saved\r\n");
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(NfsTest, AFileThatAWriterHoldsIsStillNotLoaded) {
    const int writer = ::open(config.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    ConfigLines lines;
    try {
        ReadConfigFile(lines);
        ADD_FAILURE() << "the held file was loaded";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + config + "\". " + SharingViolationSentence());
    }
    ::close(writer);
}

// Whether a save left anything of its own: beside the file, or in the
// user's folder, where a save in place keeps its journal.
bool LeftSomething(const SaveScene& scene) {
    const std::string own = scene.temp() + "/syscfg-editor";
    std::vector<std::string> left = Exists(own) ? ListFolder(own) : std::vector<std::string>{};
    // The versions that saves keep stay there on purpose.
    std::erase(left, "history");
    return ListFolder(scene.game()) != scene.ExpectedGameListing() || !left.empty();
}

// NFS makes no unnamed files: the new file and the journal have a name of
// ours from the start, the save goes the direct way all the same, and what a
// save that died left under such a name goes at the next load.
class NoUnnamedFilesTest : public ::testing::TestWithParam<Route> {
  protected:
    const ScopedValue<bool> refused{noUnnamedFiles, true};
    TempFolder folder;
    const SaveScene scene{GetParam(), folder.path(), kOldBytes};
};

TEST_P(NoUnnamedFilesTest, TheSaveGoesThroughNamedFilesAndLeavesNone) {
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        // The named probe that asked whether the folder takes new files is
        // gone as soon as it has answered, not only once the save tidies up.
        const StepAction probed(step::kProbed, [&] {
            EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing()) << "the probe stayed";
        });
        EXPECT_TRUE(WriteConfigFile(kNewLines));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(scene.config()), kNewBytes);
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

TEST_P(NoUnnamedFilesTest, WhatADeadSaveNamedGoesAtTheNextLoad) {
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        const StepAction die(step::kStaged, [] { ::_exit(0); });
        WriteConfigFile(kNewLines);
    });
    ASSERT_TRUE(LeftSomething(scene)) << "the save left nothing named";
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(kOldBytes));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(scene.config()), kOldBytes);
    EXPECT_FALSE(LeftSomething(scene));
}

INSTANTIATE_TEST_SUITE_P(Routes, NoUnnamedFilesTest,
                         ::testing::Values(Route::kAtomic, Route::kInPlace), [](const auto& info) {
                             return info.param == Route::kAtomic ? std::string("Atomic")
                                                                 : std::string("InPlace");
                         });

// A new file that cannot be given an attribute of the file's own would lose
// it in the rename: the file is rewritten where it is instead, and keeps it.
TEST(RefusedAttributeTest, TheFileIsRewrittenInPlaceAndKeepsIt) {
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, kOldBytes, 0644);
    if (::setxattr(config.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path()
                     << " keeps no extended attributes of users: " << std::strerror(errno);
    const ino_t inode = StatOf(config).st_ino;
    const ScopedValue<std::string> refused(refusedAttribute, "user.note");
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        EXPECT_TRUE(WriteConfigFile(kNewLines));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(StatOf(config).st_ino, inode) << "the file was replaced, not rewritten";
    char value[16];
    const ssize_t n = ::getxattr(config.c_str(), "user.note", value, sizeof value);
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "kept");
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// A file that its owner marked read-only and saved anyway, rewritten in
// place (it has a second name): the mark is lifted for the write and put
// back after it. Where either fails, the save says so, and no load or save
// leaves the file unmarked for good.
struct MarkCase {
    const char* name;
    mode_t refused;  // the mode that the file may not be given
    std::string error;
    bool saved;
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkFailureTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkFailureTest, TheSaveSaysSoAndTheMarkIsBackByTheNextLoad) {
    const MarkCase& c = GetParam();
    TempFolder folder;
    const SaveScene scene(Route::kInPlace, folder.path(), kOldBytes);
    ASSERT_EQ(::chmod(scene.config().c_str(), 0444), 0);
    {
        const ScopedValue<std::string> file(modeRefusedTo, scene.config());
        const ScopedValue<mode_t> mode(refusedMode, c.refused);
        RunUnprivileged([&] {
            NoticeRecorder recorder;
            scene.Enter();
            ASSERT_TRUE(IsMarkedReadOnly(ConfigPath));
            EXPECT_FALSE(WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain));
            EXPECT_EQ(recorder.notices,
                      std::vector<std::string>{kWriteAccess + "Cannot " + c.error + " file \"" +
                                               scene.config() + "\"" +
                                               (c.saved ? ". It was saved, but could not be marked "
                                                          "read-only again"
                                                        : ". Operation not permitted")});
        });
        EXPECT_EQ(ReadFile(scene.config()), c.saved ? kNewBytes : kOldBytes);
        // Saved but unmarked, the journal stays to put the mark back.
        EXPECT_EQ(StatOf(scene.config()).st_mode & 07777, c.saved ? 0644u : 0444u);
        EXPECT_EQ(LeftSomething(scene), c.saved);
    }
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, c.saved ? kNewLines : DecodedLines(kOldBytes));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(StatOf(scene.config()).st_mode & 07777, 0444u);
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkFailureTest,
                         ::testing::Values(MarkCase{"LiftingTheMark", 0644, "open", false},
                                           MarkCase{"PuttingTheMarkBack", 0444, "write", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program installed without the helper that moves with administrator
// rights: the save through the temporary folder says so, and keeps the copy.
TEST(MissingHelperTest, TheElevatedSaveSaysSoAndKeepsTheCopy) {
    TempFolder folder;
    const SaveScene scene(Route::kTempFolder, folder.path(), kOldBytes);
    const std::string installed = folder / "installed";
    ASSERT_EQ(::mkdir(installed.c_str(), 0755), 0);
    const ScopedValue<std::string> program(programPath, installed + "/syscfg-editor");
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(WithSaveFoldersUnnamed(recorder.notices),
                  (std::vector<std::string>{
                      kNoDirectAccess,
                      MoveFailedKeeping(scene.CopyPath(),
                                        "The helper that saves with administrator rights "
                                        "(syscfg-move-helper) is not installed beside the "
                                        "program. Reinstall the program.")}));
    });
    EXPECT_EQ(ReadFile(scene.config()), kOldBytes);
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

// A disk that fails to flush the game folder, at each moment a save flushes
// it: the save fails and says so, and the file is whole, old or new.
struct FlushCase {
    const char* name;
    bool secondName;   // a second hard link: the file is rewritten in place
    const char* step;  // the flush after this step fails
    bool newContent;   // what the file holds afterwards
};

class FolderFlushTest : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FolderFlushTest, AFailedFlushFailsTheSaveAndLeavesTheFileWhole) {
    const FlushCase& c = GetParam();
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    const std::string oldBytes = "a\r\nb\r\nc\r\n\x9E\x9D\r\n";
    WriteFile(config, oldBytes);
    std::vector<std::string> listing = {"system.cfg"};
    if (c.secondName) {
        ASSERT_EQ(::link(config.c_str(), (folder / "other.cfg").c_str()), 0);
        listing.insert(listing.begin(), "other.cfg");
    }
    const ScopedValue<std::u16string> saved(ConfigPath, U16(config));
    NoticeRecorder recorder;
    {
        const ScopedValue<bool> flushes(failFolderFlush, false);
        const StepAction failNextFlush(c.step, [] { failFolderFlush = true; });
        EXPECT_FALSE(WriteConfigFile({u"a", u"b", u"c", u"new"}));
    }
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kWriteAccess + "Cannot write file \"" +
                                                         config + "\". Input/output error"});
    EXPECT_EQ(ReadFile(config), c.newContent ? "a\r\nb\r\nc\r\n\x91\x9A\x88\r\n" : oldBytes);
    EXPECT_EQ(ListFolder(folder.path()), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFlushTest,
    ::testing::Values(FlushCase{"AtomicAfterTheRename", false, step::kStaged, true},
                      FlushCase{"InPlaceOnceTheJournalIsKept", true, step::kOpened, false},
                      FlushCase{"InPlaceOnceTheNewContentIsWritten", true, step::kReplaced, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The size is taken when the file is opened; bytes that come after it while
// it is read would be lost by a save of what was read, and a file cut short
// meanwhile would load padded with bytes it never held.
struct ChangingFileCase {
    const char* name;
    long sizeChange;
    const char* reason;
};

class ChangingFileTest : public ::testing::TestWithParam<ChangingFileCase> {};

TEST_P(ChangingFileTest, AFileWhoseSizeChangesWhileItIsReadIsRefused) {
    const ChangingFileCase& c = GetParam();
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, "a\r\nb\r\nc\r\n" + std::string(10 * 1024, '\x9E'));
    const ScopedValue<std::string> changes(changingFile, config);
    const ScopedValue<long> by(sizeChange, c.sizeChange);
    const ScopedValue<std::u16string> loaded(ConfigPath, U16(config));
    ConfigLines lines = {u"untouched"};
    try {
        ReadConfigFile(lines);
        ADD_FAILURE() << "the file was loaded though its size changed";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot read file \"" + config + "\". " + c.reason);
    }
    EXPECT_EQ(lines, ConfigLines{u"untouched"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangingFileTest,
    ::testing::Values(ChangingFileCase{"Grows", 5 * 1024, "The file grew while it was being read"},
                      ChangingFileCase{"Shrinks", -5 * 1024,
                                       "The file ended before its whole size was read"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FullDiskCase {
    const char* name;
    Route route;
    std::size_t oldSize;
    std::size_t newSize;
    std::size_t space;
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

// The disk fills part way through a write; the save fails with the system's
// reason, and the file and its folder are as they were.
TEST_P(FullDiskTest, TheSaveFailsAndChangesNothing) {
    const FullDiskCase& c = GetParam();
    if (c.route == Route::kTempFolder && !RunningAsRoot())
        GTEST_SKIP() << "the game folder must belong to another user, which needs root; CI runs "
                        "as root";
    TempFolder folder;
    const std::string oldBytes = ConfigBytes(c.oldSize, 1);
    const SaveScene scene(c.route, folder.path(), oldBytes);
    const std::string written = c.route == Route::kTempFolder ? scene.CopyPath() : scene.config();
    RunUnprivileged([&] {
        const ScopedValue<std::optional<std::size_t>> fills(spaceLeft, c.space);
        ExpectFailedSave(scene, DecodedLines(ConfigBytes(c.newSize, 2)), oldBytes,
                         FailureNotices(c.route, "Cannot write file \"" + written +
                                                     "\". No space left on device"));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskTest,
    ::testing::Values(
        // The new file fills the disk.
        FullDiskCase{"Atomic", Route::kAtomic, 20 * 1024, 60 * 1024, 30 * 1024},
        // The journal of the old and the new content fills it.
        FullDiskCase{"InPlaceJournal", Route::kInPlace, 20 * 1024, 60 * 1024, 30 * 1024},
        // The journal fits; the file's growth does not, and the old content
        // goes back over the part already written.
        FullDiskCase{"InPlaceGrowth", Route::kInPlace, 4 * 1024, 40 * 1024, 50 * 1024},
        // The copy in the user's temporary folder fills it, once the version
        // that the save keeps is written.
        FullDiskCase{"TempFolder", Route::kTempFolder, 20 * 1024, 60 * 1024, 40 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

// The disk fills while the version that a save keeps of the file is
// written: the save fails with why before the file is touched, and leaves no
// record, whole or part.
TEST(KeptVersionFullDiskTest, TheSaveFailsBeforeTheFileIsTouched) {
    for (const Route route : {Route::kAtomic, Route::kInPlace}) {
        SCOPED_TRACE(testing::PrintToString(route));
        TempFolder folder;
        const std::string oldBytes = ConfigBytes(20 * 1024, 1);
        const SaveScene scene(route, folder.path(), oldBytes);
        const std::string records = scene.temp() + "/syscfg-editor/history";
        RunUnprivileged([&] {
            NoticeRecorder recorder;
            scene.Enter();
            {
                const ScopedValue<std::optional<std::size_t>> fills(spaceLeft, 8 * 1024);
                EXPECT_FALSE(WriteConfigFile(DecodedLines(ConfigBytes(30 * 1024, 2))));
            }
            ASSERT_EQ(recorder.notices.size(), 1u);
            const std::string notice = recorder.notices[0];
            // The record's temporary name is new each time.
            const std::string expected = program_texts::Utf8(program_texts::KeepVersionFailed(
                U16("Cannot write file \"" + records + "/.{NAME}\". No space left on device")));
            const std::size_t name = expected.find("{NAME}");
            EXPECT_TRUE(notice.starts_with(expected.substr(0, name)) &&
                        notice.ends_with(expected.substr(name + 6)))
                << notice;
            EXPECT_TRUE(history::ListVersions(U16(scene.config())).versions.empty());
        });
        EXPECT_EQ(ReadFile(scene.config()), oldBytes);
        EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
        EXPECT_EQ(ListFolder(records), std::vector<std::string>{});
    }
}

std::string MissingConverterText(unsigned codePage) {
    const std::string number = std::to_string(codePage);
    return "Cannot convert the text of code page " + number +
           ": this system's iconv has no converter for CP" + number +
           ". Install the iconv converters for it (the package glibc-gconv-extra on Fedora and "
           "Red Hat systems; they come with libc6 on Debian and Ubuntu), then start the editor "
           "again";
}

// A code page's tables, or the lack of its converter, are kept for the run:
// each case starts with none kept, and leaves none of what it made.
class MissingConverterTest : public ::testing::Test {
  protected:
    void SetUp() override { codepage::ForgetCodePagesForTests(); }
    void TearDown() override {
        codepage::ForgetCodePagesForTests();
        ConfigPath.clear();
    }
};

// Without the converter no text of the code page is read or written at all,
// rather than read as Latin-1 or as escapes and saved as "?".
TEST_F(MissingConverterTest, RefusesTheLoadAndTheSaveAndWritesNothing) {
    ASSERT_EQ(AnsiCodePage(), 1251u) << "run through CTest, which sets LC_ALL=ru_RU.UTF-8";
    const ScopedValue<std::string> missing(missingConverter, "CP1251");
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    const std::string stored = "a\r\nb\r\nc\r\n\x2D\x07\x0F\r\n";
    WriteFile(config, stored);
    ConfigPath = U16(config);
    NoticeRecorder recorder;
    ConfigLines lines = {u"untouched"};
    try {
        ReadConfigFile(lines);
        ADD_FAILURE() << "the file was loaded";
    } catch (const CodePageError& error) {
        EXPECT_EQ(std::string(error.what()), MissingConverterText(1251));
    }
    EXPECT_EQ(lines, ConfigLines{u"untouched"});
    try {
        WriteConfigFile({u"\u0422\u0435\u043A\u0441\u0442"});
        ADD_FAILURE() << "the file was saved";
    } catch (const CodePageError& error) {
        EXPECT_EQ(std::string(error.what()), MissingConverterText(1251));
    }
    EXPECT_EQ(ReadFile(config), stored);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(MissingConverterTest, NamesADoubleByteCodePageToo) {
    const ScopedValue<std::string> missing(missingConverter, "CP932");
    try {
        codepage::AnsiToWide("\x93\xFA", 932);
        ADD_FAILURE() << "converted without a converter";
    } catch (const CodePageError& error) {
        EXPECT_EQ(std::string(error.what()), MissingConverterText(932));
    }
}

}  // namespace
