// The states that a power cut can leave files and folders in, worked out from
// how they stood before and the file operations recorded since
// (file_operations_recorder.h). A kill keeps the page cache; a power cut
// keeps only what reached the disk:
//
// - Writes to a file after its last flush (fsync, fdatasync) may be lost, in
//   any order, a block at a time.
// - A change of a file's size after its last flush (a write past its end,
//   ftruncate, fallocate that grows it) may be lost apart from its data; a
//   size that grew while the data did not arrive shows zeros.
// - A change of a file's mode or owners after its last flush may be lost.
// - Entries of a folder (a file created, renamed, linked, removed) last only
//   once that folder is flushed; pending ones may be lost in any order.
// - What came before the last flush of its file or folder has reached the
//   disk. The cut may come before the first operation or after any one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "file_operations_recorder.h"

namespace power_cut {

struct Attributes {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const Attributes&) const = default;
};

// Folders and files as they stand on disk. A node is a file or a folder, and
// a file with two names is one node here too. Node 0 is the top folder.
struct Tree {
    struct File {
        std::string content;
        Attributes attributes;
    };
    struct Folder {
        Attributes attributes;
        std::map<std::string, int> entries;
    };
    std::map<int, Folder> folders;
    std::map<int, File> files;

    // The file that `path` ("game/system.cfg") names, or nullptr.
    const File* FileAt(const std::string& path) const;
    // The same text for the same state, whatever the nodes' numbers.
    std::string Fingerprint() const;
    // Every name of the node, below the top folder.
    std::vector<std::string> PathsOf(int node) const;
};

// The tree below the folder `top`, taking of `top` itself only the entries
// `names`. `inodes` gets each node's inode, for the operations to name them.
Tree Snapshot(const std::string& top, const std::vector<std::string>& names,
              std::map<ino_t, int>& inodes);

// Makes `tree` real below `top`, an empty folder: files with their content,
// each further name of a file a hard link, the modes and, for root, the owners.
// A node in `kept` is the real file at that path, moved into place and
// rewritten, so that it keeps its identity (inode and birth time) from state
// to state; `kept` then says where it went.
void Materialise(const Tree& tree, const std::string& top, std::map<int, std::string>& kept);

struct CrashState {
    Tree tree;
    std::string description;  // the moment of the cut, and what it lost
};

struct CrashStates {
    std::vector<CrashState> states;  // each distinct state once
    // False where some moment had more combinations than are tried in full;
    // there the data blocks were tried as every prefix and every single lost
    // block, each with every size the file had since its flush (so its new
    // size with none of its data too), and each pending entry change was
    // still kept and lost in every combination.
    bool everyCombination = true;
};

// Every state a power cut during `ops` can leave `before` in, with blocks of
// `blockSize` bytes. Where one moment has more than `mostCombinations`
// combinations of lost blocks, sizes and modes, those are not all tried.
CrashStates EnumerateCrashStates(const Tree& before, const std::map<ino_t, int>& inodes,
                                 const std::vector<file_operations::Operation>& ops,
                                 std::size_t blockSize, std::size_t mostCombinations);

// `before` with every operation kept: what the recorded program left.
Tree AfterEveryOperation(const Tree& before, const std::map<ino_t, int>& inodes,
                         const std::vector<file_operations::Operation>& ops);

}  // namespace power_cut
