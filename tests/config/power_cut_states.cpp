/*
 * Models which states a folder tree on disk can be left in when power is cut at any point of a
 * recorded sequence of file operations. Snapshot reads a real tree into a Tree and maps each inode
 * it meets to a node number; Replay then applies the operations one at a time, keeping for each
 * file and folder what is flushed apart from what is pending. At every moment, Collector combines
 * each subset of pending folder-entry changes with per-file choices of size, block contents and
 * attributes, and drops states whose Fingerprint it has already seen. Materialise writes any such
 * Tree back under a real folder, and AfterEveryOperation gives the state when nothing is lost.
 */
#include "power_cut_states.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

#include "test_support_posix.h"

namespace power_cut {

namespace {

using file_operations::Kind;
using file_operations::Operation;

// Keeps only the permission, setuid, setgid and sticky bits of the mode, so the file-type bits
// never enter comparisons or fingerprints.
Attributes AttributesOf(const struct stat& st) {
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// A change of a file's content or size that no flush has made last yet.
struct Change {
    // True for a write, which uses offset and bytes; false for a resize, which uses only size.
    bool write = false;
    std::size_t offset = 0;
    std::string bytes;
    std::size_t size = 0;  // of a resize
};

// A resize truncates or pads with zero bytes. A write first pads the content with zeros up to its
// end and then overwrites in place. For example, writing "ab" at offset 5 into 3 bytes of content
// gives 7 bytes, with zeros at offsets 3 and 4.
void Apply(std::string& content, const Change& change) {
    if (!change.write) {
        content.resize(change.size, '\0');
        return;
    }
    const std::size_t end = change.offset + change.bytes.size();
    if (content.size() < end) content.resize(end, '\0');
    content.replace(change.offset, change.bytes.size(), change.bytes);
}

// `flushed` and `flushedAttributes` are what a flush is known to have put on disk. `cached` and
// `cachedAttributes` are what the process sees. `pending` holds the content changes made since the
// last flush, in order, so that replaying them on `flushed` gives `cached`.
struct FileModel {
    std::string flushed;
    Attributes flushedAttributes;
    std::string cached;
    Attributes cachedAttributes;
    std::vector<Change> pending;
};

// A change of a folder's entries that no flush of the folder has made last.
struct EntryChange {
    Kind kind = Kind::kLink;
    std::string name;
    std::string toName;  // of a rename
    // The model's node number, not the inode, so that a reused inode cannot be confused with the
    // file it once was.
    int node = -1;
    // Used to restore the order of changes pending in different folders, and to number lost
    // changes in descriptions.
    std::size_t index = 0;  // the operation's
};

// Each change is applied as the file system's own record of it would be: a
// rename or a removal takes away the name only where it still names the file
// it named when the change was made.
void Apply(std::map<std::string, int>& entries, const EntryChange& change) {
    // Erases the name only if it still maps to this change's node. So a name that a later change
    // has pointed at another file survives an older rename or removal being applied out of step.
    const auto take = [&](const std::string& name) {
        const auto at = entries.find(name);
        if (at != entries.end() && at->second == change.node) entries.erase(at);
    };
    switch (change.kind) {
        case Kind::kLink:
            entries[change.name] = change.node;
            break;
        case Kind::kRename:
            take(change.name);
            entries[change.toName] = change.node;
            break;
        case Kind::kUnlink:
            take(change.name);
            break;
        default:
            break;
    }
}

// Folder attributes are never changed by the replay, so a folder has no pending attributes. Only
// its entries have a flushed map, a cached map and the changes between them.
struct FolderModel {
    Attributes attributes;
    std::map<std::string, int> flushed;
    std::map<std::string, int> cached;
    std::vector<EntryChange> pending;
};

// Turns a list of numbers into runs, and only ascending consecutive neighbours merge. For example,
// {1,2,3,5} gives "1-3,5"; an empty list gives "none".
std::string Ranges(const std::vector<std::size_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!text.empty()) text += ",";
        text += std::to_string(numbers[i]);
        if (j > i) text += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text.empty() ? "none" : text;
}

// The operations replayed one by one, keeping apart what has been flushed
// and what is still pending.
class Replay {
  public:
    // At the start, flushed and cached agree and nothing is pending. nextNode_ ends one past the
    // largest node number in the tree, so nodes made by Create never clash with snapshot nodes.
    Replay(const Tree& before, const std::map<ino_t, int>& inodes) : inodes_(inodes) {
        for (const auto& [id, folder] : before.folders) {
            folders_[id] = {folder.attributes, folder.entries, folder.entries, {}};
            nextNode_ = std::max(nextNode_, id + 1);
        }
        for (const auto& [id, file] : before.files) {
            files_[id] = {file.content, file.attributes, file.content, file.attributes, {}};
            nextNode_ = std::max(nextNode_, id + 1);
        }
    }

    // Applies `op`; its description, or empty when it does not touch the
    // tree (another file system, a file outside the tree).
    std::string Apply(const Operation& op, std::size_t index) {
        // Returns an empty description for every operation the model ignores. EnumerateCrashStates
        // relies on this to add no moment after such operations.
        switch (op.kind) {
            case Kind::kCreate:
                return Create(op, index);
            case Kind::kWrite:
            case Kind::kResize:
                return ChangeFile(op);
            case Kind::kFlushFile:
                return FlushFile(op);
            case Kind::kFlushFolder:
                return FlushFolder(op);
            case Kind::kLink:
            case Kind::kRename:
            case Kind::kUnlink:
                return ChangeEntry(op, index);
            case Kind::kSetAttributes:
                return SetAttributes(op);
            case Kind::kSetExtendedAttribute:
                // The states carry no extended attributes, nor do the files
                // they start from: it only shows in what a state says.
                return File(op.inode) < 0 ? std::string()
                                          : "set the extended attribute " + op.name + " of " +
                                                Name(File(op.inode));
            case Kind::kUnmodelled:
                // Only an operation on an inode the map knows aborts the replay; one on an unknown
                // inode is treated as outside the tree.
                if (Node(op.inode) >= 0)
                    throw std::runtime_error("not modelled: " + op.name + " on " +
                                             Name(Node(op.inode)));
                return {};
        }
        return {};
    }

    const std::map<int, FolderModel>& folders() const { return folders_; }
    const std::map<int, FileModel>& files() const { return files_; }

    // The tree as the process sees it after the operations applied so far: cached entries of every
    // folder plus the cached content of each file they name.
    Tree Cached() const {
        Tree tree;
        for (const auto& [id, folder] : folders_)
            tree.folders[id] = {folder.attributes, folder.cached};
        // A file that no cached entry names, such as an unnamed or fully removed one, is left out
        // of the tree.
        AddReachableFiles(tree, [&](int id) {
            const FileModel& file = files_.at(id);
            return Tree::File{file.cached, file.cachedAttributes};
        });
        return tree;
    }

    // Puts every file that a name in the tree's folders leads to in the tree.
    template <typename FileOf>
    void AddReachableFiles(Tree& tree, FileOf fileOf) const {
        // Walks only one level of entries per folder. This still covers nested files because the
        // tree already holds every folder, not just those reachable from the top.
        for (const auto& [id, folder] : tree.folders) {
            for (const auto& [name, node] : folder.entries) {
                // A file named several times is built once; a node that is a folder is skipped
                // because it is not in files_.
                if (files_.count(node) != 0 && tree.files.count(node) == 0)
                    tree.files[node] = fileOf(node);
            }
        }
    }

    // A name of the node as things stand in the cache, for messages.
    std::string Name(int node) const {
        // Uses cached entries, so messages name files as the process sees them at that point, not
        // as they are on disk.
        const std::string path = PathBelow(0, node, "");
        return path.empty() ? "an unnamed file" : path;
    }

  private:
    // Returns -1 for an inode the map does not know; Folder and File also return -1 when the node
    // is of the other kind.
    int Node(ino_t inode) const {
        const auto at = inodes_.find(inode);
        return at == inodes_.end() ? -1 : at->second;
    }
    int Folder(ino_t inode) const {
        const int node = Node(inode);
        return folders_.count(node) != 0 ? node : -1;
    }
    int File(ino_t inode) const {
        const int node = Node(inode);
        return files_.count(node) != 0 ? node : -1;
    }

    // Depth-first search in name order from `folder`, returning the first path found or empty. For
    // a node with several names, this is the alphabetically first one along the walk.
    std::string PathBelow(int folder, int node, const std::string& prefix) const {
        for (const auto& [name, child] : folders_.at(folder).cached) {
            if (child == node) return prefix + name;
            if (folders_.count(child) != 0) {
                const std::string found = PathBelow(child, node, prefix + name + "/");
                if (!found.empty()) return found;
            }
        }
        return {};
    }

    // Name(0) would search for the top below itself and find nothing, hence the special case.
    std::string FolderName(int folder) const {
        return folder == 0 ? "the top folder" : Name(folder);
    }

    // Creating in a folder outside the tree is ignored. Otherwise the inode is mapped to the new
    // node, so later operations on it reach the new file.
    std::string Create(const Operation& op, std::size_t index) {
        const int folder = Folder(op.folder);
        if (folder < 0) return {};
        // The kernel may give a new file the inode of one that is gone.
        const int node = nextNode_++;
        inodes_[op.inode] = node;
        const Attributes attributes{op.mode, op.uid, op.gid};
        // A new file starts empty, with the same flushed and cached attributes, so its content
        // only becomes durable through later writes and flushes.
        files_[node] = {{}, attributes, {}, attributes, {}};
        // A file made without a name adds no entry change. It is then never reachable in any state
        // built from entries.
        if (op.name.empty()) return "create an unnamed file in " + FolderName(folder);
        const EntryChange change{Kind::kLink, op.name, {}, node, index};
        folders_[folder].pending.push_back(change);
        // The link is recorded as pending for the folder and applied to the cached entries at
        // once. Only a folder flush moves it to flushed.
        power_cut::Apply(folders_[folder].cached, change);
        return "create " + Name(node);
    }

    // A write or resize is applied to the cached content straight away and queued as pending,
    // where FileChoices later decides how much of it may have reached the disk.
    std::string ChangeFile(const Operation& op) {
        const int node = File(op.inode);
        if (node < 0) return {};
        FileModel& file = files_[node];
        Change change;
        std::string text;
        if (op.kind == Kind::kWrite) {
            // The operation's offset and size are cast to size_t, so they are taken to be
            // non-negative.
            change = {true, static_cast<std::size_t>(op.offset), op.bytes, 0};
            text = "write " + std::to_string(op.bytes.size()) + " bytes at " +
                   std::to_string(op.offset) + " to " + Name(node);
        } else {
            change = {false, 0, {}, static_cast<std::size_t>(op.size)};
            text = "set the size of " + Name(node) + " to " + std::to_string(op.size);
        }
        power_cut::Apply(file.cached, change);
        file.pending.push_back(std::move(change));
        return text;
    }

    // A file flush makes its content and attributes durable but leaves every folder's pending
    // entries, including this file's own names, as they are.
    std::string FlushFile(const Operation& op) {
        const int node = File(op.inode);
        if (node < 0) return {};
        FileModel& file = files_[node];
        // Copying cached over flushed is the same as applying every pending change, so the pending
        // list can simply be cleared.
        file.flushed = file.cached;
        file.flushedAttributes = file.cachedAttributes;
        file.pending.clear();
        return "flush " + Name(node);
    }

    // Replays this folder's pending entry changes onto its flushed map in the order they were
    // made. Changes pending in other folders stay pending.
    std::string FlushFolder(const Operation& op) {
        const int node = Folder(op.inode);
        if (node < 0) return {};
        FolderModel& folder = folders_[node];
        for (const EntryChange& change : folder.pending) power_cut::Apply(folder.flushed, change);
        folder.pending.clear();
        return "flush the folder " + FolderName(node);
    }

    // A change in a folder outside the tree is ignored. Inside it, the named node must be a file
    // the model knows, and a rename must stay within one folder; both are checked before anything
    // is recorded.
    std::string ChangeEntry(const Operation& op, std::size_t index) {
        const int folder = Folder(op.folder);
        if (folder < 0) return {};
        const int node = File(op.inode);
        if (op.kind == Kind::kRename && Folder(op.toFolder) != folder)
            throw std::runtime_error("not modelled: a rename from one folder to another");
        if (node < 0)
            throw std::runtime_error(
                "not modelled: a change of an entry for a file made "
                "outside the folders looked at: " +
                op.name);
        // Entries of the top folder are shown without a prefix; others are shown with the folder's
        // cached path.
        const std::string prefix = folder == 0 ? "" : Name(folder) + "/";
        std::string text;
        switch (op.kind) {
            case Kind::kLink:
                text = "name " + Name(node) + " as " + prefix + op.name;
                break;
            case Kind::kRename:
                text = "rename " + prefix + op.name + " to " + prefix + op.toName;
                break;
            default:
                text = "remove " + prefix + op.name;
                break;
        }
        // The change is both queued and applied to the cached map, just as in Create.
        const EntryChange change{op.kind, op.name, op.toName, node, index};
        folders_[folder].pending.push_back(change);
        power_cut::Apply(folders_[folder].cached, change);
        return text;
    }

    // Only the cached attributes change and nothing is queued. A later file flush copies them to
    // flushed, and FileChoices offers either set until then.
    std::string SetAttributes(const Operation& op) {
        const int node = File(op.inode);
        if (node < 0) return {};
        files_[node].cachedAttributes = {op.mode, op.uid, op.gid};
        return "set mode and owners of " + Name(node);
    }

    std::map<ino_t, int> inodes_;
    std::map<int, FolderModel> folders_;
    std::map<int, FileModel> files_;
    int nextNode_ = 0;
};

// One way a single file can be found after a cut, with the text saying which of its pending
// changes that way keeps or loses.
struct Variant {
    Tree::File file;
    std::string description;  // empty where nothing of it was lost
};

// What of one file's pending changes can have reached the disk: each block
// as flushed or as any write since left it, each size it has had since its
// flush, its mode and owners as flushed or as set since.
class FileChoices {
  public:
    // Replays the pending changes on a copy of the flushed content. It records each distinct size
    // reached and, for every block a non-empty write touches, the block as flushed followed by
    // each distinct image after a write. For example, with 4-byte blocks, a 6-byte write at offset
    // 2 touches blocks 0 to 1, since (2+6-1)/4 is 1.
    FileChoices(const FileModel& file, std::size_t blockSize) : file_(file), blockSize_(blockSize) {
        sizes_.push_back(file.flushed.size());
        std::string content = file.flushed;
        for (const Change& change : file.pending) {
            power_cut::Apply(content, change);
            if (std::find(sizes_.begin(), sizes_.end(), content.size()) == sizes_.end())
                sizes_.push_back(content.size());
            if (!change.write || change.bytes.empty()) continue;
            const std::size_t last = (change.offset + change.bytes.size() - 1) / blockSize;
            for (std::size_t block = change.offset / blockSize; block <= last; ++block) {
                auto& versions = blocks_[block];
                // The flushed image is stored first, so index 0 of every block's versions always
                // means "as flushed" and the last index means "as the latest write left it".
                if (versions.empty()) versions.push_back(Image(file.flushed, block));
                std::string image = Image(content, block);
                if (std::find(versions.begin(), versions.end(), image) == versions.end())
                    versions.push_back(std::move(image));
            }
        }
        attributes_.push_back(file.flushedAttributes);
        if (file.cachedAttributes != file.flushedAttributes)
            attributes_.push_back(file.cachedAttributes);
        // A block whose writes left it the same as flushed has one version and never varies.
        // Content leaves such blocks as flushed.
        for (const auto& [block, versions] : blocks_)
            if (versions.size() > 1) varying_.push_back(block);
    }

    // How many every combination makes, at most `cap`.
    std::size_t Count(std::size_t cap) const {
        // Multiplies sizes, attribute sets and the versions of every varying block. It returns
        // cap+1 as soon as the product passes the cap, so huge products never overflow.
        std::size_t count = sizes_.size() * attributes_.size();
        for (const std::size_t block : varying_) {
            count *= blocks_.at(block).size();
            if (count > cap) return cap + 1;
        }
        return count;
    }

    // Every combination, or where there are too many: as many blocks from
    // the first as may be, and each one block lost alone (the last version
    // of a block or its flushed one), with each size and mode.
    std::vector<Variant> Variants(bool everyCombination) const {
        std::set<std::vector<std::size_t>> picks;
        if (everyCombination) {
            // Counts like an odometer: index 0 turns fastest and carries into the next when it
            // wraps, and the loop stops once every digit has wrapped back to 0. With no varying
            // blocks, the single empty pick is inserted once.
            std::vector<std::size_t> pick(varying_.size(), 0);
            while (true) {
                picks.insert(pick);
                std::size_t i = 0;
                while (i < pick.size() && ++pick[i] == blocks_.at(varying_[i]).size())
                    pick[i++] = 0;
                if (i == pick.size()) break;
            }
        } else {
            // For k from 0 to n, the first k varying blocks in block order are at their latest
            // version and the rest are as flushed. This gives n+1 picks, from all lost to all
            // arrived.
            for (std::size_t k = 0; k <= varying_.size(); ++k)
                picks.insert(Latest(k, varying_.size()));
            // Each pick loses exactly one block, which stays as flushed, while all others arrive.
            // Duplicates of the prefix picks are removed by the set.
            for (std::size_t lost = 0; lost < varying_.size(); ++lost) {
                std::vector<std::size_t> pick = Latest(varying_.size(), varying_.size());
                pick[lost] = 0;
                picks.insert(pick);
            }
        }
        std::vector<Variant> variants;
        std::set<std::pair<std::string, std::string>> seen;
        for (const std::size_t size : sizes_) {
            for (const auto& pick : picks) {
                for (std::size_t a = 0; a < attributes_.size(); ++a) {
                    Variant variant{{Content(size, pick), attributes_[a]}, {}};
                    // Different sizes or picks can yield the same bytes and attributes. This key
                    // keeps only the first variant for each, and its description is the one given.
                    const auto key =
                        std::make_pair(variant.file.content,
                                       std::to_string(variant.file.attributes.mode) + ":" +
                                           std::to_string(variant.file.attributes.uid) + ":" +
                                           std::to_string(variant.file.attributes.gid));
                    if (!seen.insert(key).second) continue;
                    variant.description = Describe(size, pick, a);
                    variants.push_back(std::move(variant));
                }
            }
        }
        return variants;
    }

  private:
    // The block's bytes from `content`, padded with zeros to a full block when the content ends
    // inside it or before it. For example, with 4-byte blocks and 6 bytes of content, block 1
    // holds bytes 4 and 5 and then two zeros.
    std::string Image(const std::string& content, std::size_t block) const {
        std::string image(blockSize_, '\0');
        const std::size_t start = block * blockSize_;
        if (start < content.size())
            image.replace(0, std::min(blockSize_, content.size() - start),
                          content.substr(start, blockSize_));
        return image;
    }

    // The first `count` varying blocks at their last version, the remaining `total - count` at
    // index 0, which is as flushed.
    std::vector<std::size_t> Latest(std::size_t count, std::size_t total) const {
        std::vector<std::size_t> pick(total, 0);
        for (std::size_t i = 0; i < count; ++i) pick[i] = blocks_.at(varying_[i]).size() - 1;
        return pick;
    }

    // Starts from the flushed content cut or zero-padded to `size`, then overlays each chosen
    // block image. A block starting at or past `size` is skipped, and one crossing it is cut at
    // `size`.
    std::string Content(std::size_t size, const std::vector<std::size_t>& pick) const {
        std::string content = file_.flushed;
        content.resize(size, '\0');
        for (std::size_t i = 0; i < varying_.size(); ++i) {
            const std::size_t start = varying_[i] * blockSize_;
            if (start >= size) continue;
            const std::string& image = blocks_.at(varying_[i])[pick[i]];
            content.replace(start, std::min(blockSize_, size - start),
                            image.substr(0, std::min(blockSize_, size - start)));
        }
        return content;
    }

    // Mentions size only when the file had more than one size, blocks only when some block varies,
    // and attributes only when two sets exist. It stays empty when the variant is the only
    // possible one.
    std::string Describe(std::size_t size, const std::vector<std::size_t>& pick,
                         std::size_t attributes) const {
        std::string text;
        if (sizes_.size() > 1) {
            text = "size " + std::to_string(size) +
                   (size == file_.flushed.size() ? " (as flushed)" : " (a change since kept)");
        }
        if (!varying_.empty()) {
            std::vector<std::size_t> arrived, lost, earlier;
            for (std::size_t i = 0; i < varying_.size(); ++i) {
                const std::size_t versions = blocks_.at(varying_[i]).size();
                (pick[i] == 0              ? lost
                 : pick[i] + 1 == versions ? arrived
                                           : earlier)
                    .push_back(varying_[i]);
            }
            if (!text.empty()) text += ", ";
            text += "blocks of " + std::to_string(blockSize_) +
                    " bytes written since arrived: " + Ranges(arrived) + ", lost: " + Ranges(lost);
            if (!earlier.empty()) text += ", as an earlier write left them: " + Ranges(earlier);
        }
        if (attributes_.size() > 1)
            text += std::string(text.empty() ? "" : ", ") + "mode and owners " +
                    (attributes == 0 ? "as flushed" : "as set since");
        return text;
    }

    const FileModel& file_;
    std::size_t blockSize_;
    std::vector<std::size_t> sizes_;
    std::map<std::size_t, std::vector<std::string>> blocks_;
    std::vector<std::size_t> varying_;
    std::vector<Attributes> attributes_;
};

// Gathers distinct states across every moment of one enumeration. seen_ holds the fingerprints
// already kept, so a state reachable at several moments is kept once, with the description of the
// first.
class Collector {
  public:
    Collector(std::size_t blockSize, std::size_t mostCombinations)
        : blockSize_(blockSize), mostCombinations_(mostCombinations) {}

    // Every state a cut at this moment can leave.
    void AddMoment(const Replay& replay, const std::vector<std::string>& descriptions,
                   const std::string& when) {
        // Pending entry changes of all folders, pooled and sorted by operation index, so any
        // chosen subset is applied in the order the operations happened.
        std::vector<std::pair<int, const EntryChange*>> pending;
        for (const auto& [id, folder] : replay.folders())
            for (const EntryChange& change : folder.pending) pending.emplace_back(id, &change);
        std::sort(pending.begin(), pending.end(),
                  [](const auto& a, const auto& b) { return a.second->index < b.second->index; });
        // Every subset is tried, so 16 changes already mean 65536 folder states before any file
        // choices.
        if (pending.size() > 16)
            throw std::runtime_error("too many pending changes of folders to try in full");
        std::map<int, FileChoices> choices;
        // Only files with pending content or changed attributes get choices; every other file
        // appears as flushed.
        for (const auto& [id, file] : replay.files())
            if (!file.pending.empty() || file.cachedAttributes != file.flushedAttributes)
                choices.try_emplace(id, file, blockSize_);

        // Bit i of the mask says whether the i-th pending change, in operation order, reached the
        // disk.
        for (std::size_t mask = 0; mask < (std::size_t{1} << pending.size()); ++mask) {
            Tree tree;
            std::string lost;
            for (const auto& [id, folder] : replay.folders())
                tree.folders[id] = {folder.attributes, folder.flushed};
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if ((mask >> i & 1) != 0) {
                    Apply(tree.folders[pending[i].first].entries, *pending[i].second);
                } else {
                    const std::size_t index = pending[i].second->index;
                    // Operations are numbered from 1 in the text, and descriptions is indexed by
                    // operation, including those that did not touch the tree.
                    lost +=
                        "; lost #" + std::to_string(index + 1) + " (" + descriptions[index] + ")";
                }
            }
            // Adds files named by the entries this subset yields, at their flushed state.
            // AddFileVariants then replaces those that have choices.
            replay.AddReachableFiles(tree, [&](int id) {
                const FileModel& file = replay.files().at(id);
                return Tree::File{file.flushed, file.flushedAttributes};
            });
            AddFileVariants(replay, tree, choices, when + lost);
        }
    }

    CrashStates Take() { return std::move(result_); }

  private:
    // Only files present in this folder state are varied. If the product of their counts exceeds
    // mostCombinations, each file falls back to the reduced variants and the result records that
    // not every combination was tried.
    void AddFileVariants(const Replay& replay, Tree& tree,
                         const std::map<int, FileChoices>& choices,
                         const std::string& description) {
        std::vector<std::pair<int, const FileChoices*>> varying;
        std::size_t count = 1;
        for (const auto& [id, file] : tree.files) {
            const auto at = choices.find(id);
            if (at == choices.end()) continue;
            varying.emplace_back(id, &at->second);
            count *= at->second.Count(mostCombinations_);
            // Keeps the running product at most one past the cap, so multiplying many files cannot
            // overflow.
            count = std::min(count, mostCombinations_ + 1);
        }
        const bool every = count <= mostCombinations_;
        if (!every) result_.everyCombination = false;
        std::vector<std::vector<Variant>> variants;
        for (const auto& [id, fileChoices] : varying)
            variants.push_back(fileChoices->Variants(every));
        std::vector<std::size_t> pick(varying.size(), 0);
        // The same odometer as in FileChoices::Variants, here over one variant list per file. With
        // no varying files it runs once and keeps the tree as is.
        while (true) {
            std::string text = description;
            for (std::size_t i = 0; i < varying.size(); ++i) {
                const Variant& variant = variants[i][pick[i]];
                // Overwrites the file in the shared tree for each combination; the tree is stored
                // by copy, so later combinations do not change earlier states.
                tree.files[varying[i].first] = variant.file;
                if (!variant.description.empty())
                    text += "; " + replay.Name(varying[i].first) + ": " + variant.description;
            }
            if (seen_.insert(tree.Fingerprint()).second) result_.states.push_back({tree, text});
            std::size_t i = 0;
            while (i < pick.size() && ++pick[i] == variants[i].size()) pick[i++] = 0;
            if (i == pick.size()) break;
        }
    }

    std::size_t blockSize_;
    std::size_t mostCombinations_;
    std::set<std::string> seen_;
    CrashStates result_;
};

// Writes one line per entry, depth-first in name order. A file already met under another name
// becomes a link line to its first path, so hard links count in comparisons. File content follows
// its size line, and the length keeps content from being mistaken for later lines.
void FingerprintBelow(const Tree& tree, int folder, const std::string& prefix,
                      std::map<int, std::string>& named, std::string& out) {
    for (const auto& [name, node] : tree.folders.at(folder).entries) {
        const std::string path = prefix + name;
        if (const auto sub = tree.folders.find(node); sub != tree.folders.end()) {
            const Attributes& a = sub->second.attributes;
            out += "folder " + path + " " + std::to_string(a.mode) + " " + std::to_string(a.uid) +
                   " " + std::to_string(a.gid) + "\n";
            FingerprintBelow(tree, node, path + "/", named, out);
        } else if (const auto first = named.find(node); first != named.end()) {
            out += "link " + path + " to " + first->second + "\n";
        } else {
            const Tree::File& file = tree.files.at(node);
            const Attributes& a = file.attributes;
            out += "file " + path + " " + std::to_string(a.mode) + " " + std::to_string(a.uid) +
                   " " + std::to_string(a.gid) + " " + std::to_string(file.content.size()) + "\n" +
                   file.content + "\n";
            named[node] = path;
        }
    }
}

// Turns a failed condition into an exception carrying `what`, which stops Snapshot or Materialise.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

// Builds the tree's entries under `path`, depth-first in name order. Folders are made with mode
// 0700 so their contents can still be created, and they receive their real mode at the end.
// `named` maps each node written in this call to its first path, so later names of the node become
// hard links.
void MaterialiseBelow(const Tree& tree, int folder, const std::string& path,
                      std::map<int, std::string>& named, std::map<int, std::string>& kept) {
    // Ownership is only set when running as root; otherwise files keep the caller's owner and only
    // the mode is applied.
    const bool root = testing_support::RunningAsRoot();
    for (const auto& [name, node] : tree.folders.at(folder).entries) {
        const std::string entry = path + "/" + name;
        if (tree.folders.count(node) != 0) {
            Check(::mkdir(entry.c_str(), 0700) == 0, "cannot make " + entry);
            MaterialiseBelow(tree, node, entry, named, kept);
        } else if (const auto first = named.find(node); first != named.end()) {
            Check(::link(first->second.c_str(), entry.c_str()) == 0, "cannot link " + entry);
        } else {
            const Tree::File& file = tree.files.at(node);
            const auto keep = kept.find(node);
            // A node listed in `kept` already exists on disk at the stored path. It is moved here
            // and rewritten in place, so it remains the same inode across materialisations, and
            // `kept` is updated to the new path for the next call.
            if (keep != kept.end()) {
                Check(::rename(keep->second.c_str(), entry.c_str()) == 0, "cannot move " + entry);
                keep->second = entry;
            }
            const int fd =
                keep != kept.end()
                    ? ::open(entry.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
                    : ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // Files not in `kept` are created with O_EXCL, so an existing file at the path makes
            // this fail.
            Check(fd >= 0, "cannot create " + entry);
            // A short write counts as failure as well as an error, and the descriptor is closed
            // before the check, so it is not left open when an exception is thrown.
            const bool written =
                ::write(fd, file.content.data(), file.content.size()) ==
                    static_cast<ssize_t>(file.content.size()) &&
                (!root || ::fchown(fd, file.attributes.uid, file.attributes.gid) == 0) &&
                ::fchmod(fd, file.attributes.mode) == 0;
            ::close(fd);
            Check(written, "cannot write " + entry);
            named[node] = entry;
        }
    }
    // Last, since the folder's mode may keep even its owner out.
    const Attributes& a = tree.folders.at(folder).attributes;
    Check((!root || ::chown(path.c_str(), a.uid, a.gid) == 0) && ::chmod(path.c_str(), a.mode) == 0,
          "cannot give " + path + " its mode");
}

// Looks at only the listed names in `folder`, but at every entry of the folders below it. lstat is
// used, so a symbolic link is neither a file nor a folder and the snapshot stops there.
void SnapshotBelow(const std::string& path, int folder, Tree& tree, std::map<ino_t, int>& inodes,
                   const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string entry = path + "/" + name;
        struct stat st {};
        Check(::lstat(entry.c_str(), &st) == 0, "cannot look at " + entry);
        const auto known = inodes.find(st.st_ino);
        // An inode already met keeps its node, so a second hard link gets the same node. A new
        // inode gets one more than the number of inodes known, which grows with each new inode.
        int node = known == inodes.end() ? static_cast<int>(inodes.size()) + 1 : known->second;
        // The entry is recorded before the known-inode check, so a hard link still gets its own
        // name in the folder even though its content is not read again.
        tree.folders[folder].entries[name] = node;
        if (known != inodes.end()) continue;
        inodes[st.st_ino] = node;
        if (S_ISDIR(st.st_mode)) {
            tree.folders[node].attributes = AttributesOf(st);
            std::vector<std::string> children;
            // The directory iterator's order does not matter, since entries are stored in a sorted
            // map.
            for (const auto& child : std::filesystem::directory_iterator(entry))
                children.push_back(child.path().filename().string());
            SnapshotBelow(entry, node, tree, inodes, children);
        } else {
            Check(S_ISREG(st.st_mode), entry + " is neither a file nor a folder");
            tree.files[node] = {testing_support::ReadFile(entry), AttributesOf(st)};
        }
    }
}

}  // namespace

// Follows `path` one slash-separated part at a time from the top folder. It returns null if a part
// is missing, if an earlier part is not a folder, or if the final node is not a file. For "a/b",
// "a" is looked up in folder 0 and "b" in the node "a" names. An empty part, as from a leading or
// doubled slash, is looked up as an empty name.
const Tree::File* Tree::FileAt(const std::string& path) const {
    int node = 0;
    std::size_t start = 0;
    while (true) {
        const auto folder = folders.find(node);
        if (folder == folders.end()) return nullptr;
        const std::size_t slash = path.find('/', start);
        const auto entry = folder->second.entries.find(path.substr(start, slash - start));
        if (entry == folder->second.entries.end()) return nullptr;
        node = entry->second;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const auto file = files.find(node);
    return file == files.end() ? nullptr : &file->second;
}

// Two trees get the same text exactly when they have the same names, folder attributes, file
// attributes and contents, and the same hard-link sharing. Node numbers themselves do not appear,
// so trees that differ only in numbering compare equal.
std::string Tree::Fingerprint() const {
    std::map<int, std::string> named;
    const Attributes& a = folders.at(0).attributes;
    std::string out = "top " + std::to_string(a.mode) + " " + std::to_string(a.uid) + " " +
                      std::to_string(a.gid) + "\n";
    FingerprintBelow(*this, 0, "", named, out);
    return out;
}

// The top always gets node 0, and its inode is added to `inodes` so the caller can match
// operations on the top folder too. stat follows a link at `top` itself, unlike the lstat used
// below it.
Tree Snapshot(const std::string& top, const std::vector<std::string>& names,
              std::map<ino_t, int>& inodes) {
    struct stat st {};
    Check(::stat(top.c_str(), &st) == 0, "cannot look at " + top);
    Tree tree;
    tree.folders[0].attributes = AttributesOf(st);
    inodes[st.st_ino] = 0;
    SnapshotBelow(top, 0, tree, inodes, names);
    return tree;
}

// `named` is fresh for each call, so hard links are only made between names written in this call,
// while `kept` persists across calls as the caller's record of reusable files.
void Materialise(const Tree& tree, const std::string& top, std::map<int, std::string>& kept) {
    std::map<int, std::string> named;
    MaterialiseBelow(tree, 0, top, named, kept);
}

// Depth-first in name order, including paths of folders. std::function is used so that the lambda
// can call itself.
std::vector<std::string> Tree::PathsOf(int node) const {
    std::vector<std::string> paths;
    const std::function<void(int, const std::string&)> below = [&](int folder,
                                                                   const std::string& prefix) {
        for (const auto& [name, child] : folders.at(folder).entries) {
            if (child == node) paths.push_back(prefix + name);
            if (folders.count(child) != 0) below(child, prefix + name + "/");
        }
    };
    below(0, "");
    return paths;
}

// The first moment covers a cut before any operation, when nothing is pending and only the
// snapshot itself results. After that, each operation that touched the tree adds one moment, while
// ignored operations still take a slot in `descriptions` so that numbering in lost-change texts
// stays aligned with `ops`.
CrashStates EnumerateCrashStates(const Tree& before, const std::map<ino_t, int>& inodes,
                                 const std::vector<file_operations::Operation>& ops,
                                 std::size_t blockSize, std::size_t mostCombinations) {
    Replay replay(before, inodes);
    Collector collector(blockSize, mostCombinations);
    std::vector<std::string> descriptions;
    collector.AddMoment(replay, descriptions, "cut before the first operation");
    for (std::size_t i = 0; i < ops.size(); ++i) {
        descriptions.push_back(replay.Apply(ops[i], i));
        if (descriptions.back().empty()) continue;
        collector.AddMoment(
            replay, descriptions,
            "cut after #" + std::to_string(i + 1) + " (" + descriptions.back() + ")");
    }
    return collector.Take();
}

// Replays every operation and returns the cached state, the tree the process sees with nothing
// lost. Replay errors thrown for unmodelled cases propagate just as in EnumerateCrashStates.
Tree AfterEveryOperation(const Tree& before, const std::map<ino_t, int>& inodes,
                         const std::vector<file_operations::Operation>& ops) {
    Replay replay(before, inodes);
    for (std::size_t i = 0; i < ops.size(); ++i) replay.Apply(ops[i], i);
    return replay.Cached();
}

}  // namespace power_cut
