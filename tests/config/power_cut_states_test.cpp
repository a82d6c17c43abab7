// The power-cut states of small recordings written out by hand, each with
// every state that the rules in power_cut_states.h allow, no more and no
// fewer: the crash-state tests are only as good as this enumeration.
#include "power_cut_states.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using file_operations::Kind;
using file_operations::Operation;
using power_cut::Tree;

// The inodes of the recordings: the folder, system.cfg, the other files
// there before, from kOthers on, and new files.
constexpr ino_t kTop = 100;
constexpr ino_t kConfig = 101;
constexpr ino_t kOthers = 200;
constexpr ino_t kFirstNew = 300;
constexpr ino_t kSecondNew = 301;

Operation Create(ino_t inode, const char* name) {
    return {.kind = Kind::kCreate, .inode = inode, .folder = kTop, .name = name, .mode = 0600};
}
Operation Write(ino_t inode, off_t offset, const char* bytes) {
    return {.kind = Kind::kWrite, .inode = inode, .offset = offset, .bytes = bytes};
}
Operation Resize(ino_t inode, off_t size) {
    return {.kind = Kind::kResize, .inode = inode, .size = size};
}
Operation FlushFile(ino_t inode) {
    return {.kind = Kind::kFlushFile, .inode = inode};
}
Operation FlushFolder() {
    return {.kind = Kind::kFlushFolder, .inode = kTop};
}
Operation Rename(ino_t inode, const char* from, const char* to) {
    return {.kind = Kind::kRename,
            .inode = inode,
            .folder = kTop,
            .name = from,
            .toFolder = kTop,
            .toName = to};
}
Operation Unlink(ino_t inode, const char* name) {
    return {.kind = Kind::kUnlink, .inode = inode, .folder = kTop, .name = name};
}

// A state as a person reads it: each name in the folder and what its file
// holds, a zero byte as "0".
std::string Shown(const Tree& tree) {
    std::string text;
    for (const auto& [name, node] : tree.folders.at(0).entries) {
        std::string content = tree.files.at(node).content;
        for (char& c : content) {
            if (c == '\0') c = '0';
        }
        text += (text.empty() ? "" : " ") + name + "=" + content;
    }
    return text;
}

struct EnumerationCase {
    const char* name;
    // What system.cfg holds before the recording, and the names of other
    // files there, empty, from inode kOthers on.
    std::string config;
    std::vector<std::string> others;
    std::vector<Operation> ops;
    std::size_t blockSize;
    std::size_t mostCombinations;
    std::set<std::string> states;
    bool everyCombination;
    std::string afterAll;  // every operation kept
};

void PrintTo(const EnumerationCase& c, std::ostream* out) {
    *out << c.name;
}

const EnumerationCase kCases[] = {
    {"ANewFileRenamedOverTheOld",
     "old!",
     {},
     {Create(kFirstNew, "tmp"), Write(kFirstNew, 0, "new!"), FlushFile(kFirstNew),
      Rename(kFirstNew, "tmp", "system.cfg"), FlushFolder()},
     4,
     64,
     // Until the folder is flushed its new name may be lost, and the
     // rename with or without it; the unflushed file may have its size
     // without its data.
     {"system.cfg=old!", "system.cfg=old! tmp=", "system.cfg=old! tmp=0000",
      "system.cfg=old! tmp=new!", "system.cfg=new!"},
     true,
     "system.cfg=new!"},
    {"BlocksWrittenInPlaceArriveInAnyOrder",
     "aaaabbbbcccc",
     {},
     {Write(kConfig, 0, "AAAA"), Write(kConfig, 4, "BBBB"), Write(kConfig, 8, "CCCC")},
     4,
     64,
     {"system.cfg=aaaabbbbcccc", "system.cfg=AAAAbbbbcccc", "system.cfg=aaaaBBBBcccc",
      "system.cfg=AAAABBBBcccc", "system.cfg=aaaabbbbCCCC", "system.cfg=AAAAbbbbCCCC",
      "system.cfg=aaaaBBBBCCCC", "system.cfg=AAAABBBBCCCC"},
     true,
     "system.cfg=AAAABBBBCCCC"},
    // Eight combinations at the last moment, more than four: there every
    // prefix and every single lost block. The moments before have four at
    // most, tried in full; C alone arrives in none of them.
    {"TooManyCombinationsArePrefixesAndSingleLosses",
     "aaaabbbbcccc",
     {},
     {Write(kConfig, 0, "AAAA"), Write(kConfig, 4, "BBBB"), Write(kConfig, 8, "CCCC")},
     4,
     4,
     {"system.cfg=aaaabbbbcccc", "system.cfg=AAAAbbbbcccc", "system.cfg=aaaaBBBBcccc",
      "system.cfg=AAAABBBBcccc", "system.cfg=AAAAbbbbCCCC", "system.cfg=aaaaBBBBCCCC",
      "system.cfg=AAAABBBBCCCC"},
     false,
     "system.cfg=AAAABBBBCCCC"},
    // The new size may arrive without the data, as zeros; once flushed, the
    // data stays, and a cut after it may be lost.
    {"AGrownFileShowsZerosWhereItsDataIsLost",
     "ab",
     {},
     {Write(kConfig, 2, "cd"), FlushFile(kConfig), Resize(kConfig, 1)},
     4,
     64,
     {"system.cfg=ab", "system.cfg=ab00", "system.cfg=abcd", "system.cfg=a"},
     true,
     "system.cfg=a"},
    // Names made and removed last only once the folder is flushed, each
    // kept or lost apart from the others.
    {"EntriesOfTheFolderAreLostInAnyCombination",
     "old!",
     {"gone"},
     {Create(kFirstNew, "x"), Create(kSecondNew, "y"), Unlink(kOthers, "gone"), FlushFolder()},
     4,
     64,
     {"gone= system.cfg=old!", "gone= system.cfg=old! x=", "gone= system.cfg=old! y=",
      "gone= system.cfg=old! x= y=", "system.cfg=old!",
      "system.cfg=old! x=", "system.cfg=old! y=", "system.cfg=old! x= y="},
     true,
     "system.cfg=old! x= y="},
};

class PowerCutStatesTest : public ::testing::TestWithParam<EnumerationCase> {};

TEST_P(PowerCutStatesTest, GivesEveryStateThatThePowerCutCanLeaveAndNoOther) {
    const EnumerationCase& c = GetParam();
    Tree before;
    before.folders[0].attributes = {0755, 0, 0};
    before.folders[0].entries["system.cfg"] = 1;
    before.files[1] = {c.config, {0644, 0, 0}};
    std::map<ino_t, int> inodes = {{kTop, 0}, {kConfig, 1}};
    for (std::size_t i = 0; i < c.others.size(); ++i) {
        const int node = static_cast<int>(i) + 2;
        before.folders[0].entries[c.others[i]] = node;
        before.files[node] = {"", {0644, 0, 0}};
        inodes[kOthers + i] = node;
    }

    const power_cut::CrashStates cut =
        power_cut::EnumerateCrashStates(before, inodes, c.ops, c.blockSize, c.mostCombinations);

    std::set<std::string> shown;
    std::set<std::string> fingerprints;
    for (const power_cut::CrashState& state : cut.states) {
        shown.insert(Shown(state.tree));
        fingerprints.insert(state.tree.Fingerprint());
    }
    EXPECT_EQ(shown, c.states);
    EXPECT_EQ(fingerprints.size(), cut.states.size()) << "each state once";
    EXPECT_EQ(cut.everyCombination, c.everyCombination);
    EXPECT_EQ(Shown(power_cut::AfterEveryOperation(before, inodes, c.ops)), c.afterAll);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PowerCutStatesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
