/*
 * Keeps earlier versions of a configuration file as records in the state folders and reads them
 * back. Encode writes a record as the magic line, a header line (serial, time kept, folder
 * identity, path length, content length, checksum), then the path and the content bytes with no
 * separator; Decode reads it back through Parser and rejects any mismatch. FindRecords gathers a
 * file's records by the hash tag in their names, keeps those whose path and identity match, and
 * sorts them newest first by serial. KeepVersion clears stale temporaries, writes the next serial
 * unless the content equals the newest, then prunes.
 */
#include "config/history.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <random>

#include "config/checksum.h"
#include "config/history_store.h"
#include "config/platform.h"

namespace history {

namespace {

// Format 1. A record of another format or of another program is skipped and
// named, never read as a version.
constexpr std::string_view kMagic = "syscfg-editor version record 1\n";

// Beside the magic, the numbers and the identity: more than any header.
constexpr std::size_t kMaxHeaderSize = 4096;
constexpr std::size_t kMaxPathBytes = 32 * 1024;
// Upper bound handed to store::Read, so no record larger than a full header, path and
// configuration file is ever read into memory.
constexpr std::size_t kMaxRecordSize = kMaxHeaderSize + kMaxPathBytes + kMaxConfigFileSize;

// The records of one file carry a hash of its full path in their names, so
// that a listing opens no other file's; the path in the record decides.
std::u16string Tag(std::string_view fullPath) {
    // Sixteen lowercase hex digits, most significant nibble first: a hash of 0x1f gives
    // "000000000000001f".
    const std::uint64_t hash = Checksum({fullPath});
    constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string tag;
    for (int shift = 60; shift >= 0; shift -= 4) tag += kHex[(hash >> shift) & 0xF];
    return tag;
}

// The serial orders the versions of a file as they were kept, whatever the
// clock said; its digits keep the names in that order too.
std::u16string RecordName(std::u16string_view tag, std::uint64_t serial) {
    std::string digits = std::to_string(serial);
    // Pads to ten digits so names sort like their serials: serial 42 becomes "0000000042". A
    // serial of eleven or more digits gets no padding.
    digits.insert(0, digits.size() < 10 ? 10 - digits.size() : 0, '0');
    return std::u16string(tag) + u"-" + FromUtf8(digits);
}

// Where a killed save left one: never listed, removed by a later keep of
// the same file once it is surely no running save's.
constexpr std::u16string_view kTemporaryPrefix = u".";
constexpr std::int64_t kTemporaryLifetimeSeconds = 60 * 60;

// One version as stored: `serial` orders the versions, `keptAt` is seconds since 1970, and
// `identity` is the folder identity compared on every lookup.
struct Record {
    std::uint64_t serial = 0;
    std::int64_t keptAt = 0;
    std::string identity;
    std::string path;  // UTF-8
    std::string content;
};

// Decode reads the identity with Parser::Word, so it must hold no space or newline for a record to
// read back. Decode also rebuilds this text to check the checksum, so both must format it the same
// way.
std::string Header(const Record& record) {
    return std::to_string(record.serial) + " " + std::to_string(record.keptAt) + " " +
           record.identity + " " + std::to_string(record.path.size()) + " " +
           std::to_string(record.content.size());
}

// The checksum covers the header, the path and the content. The path and content sizes in the
// header are what tell Decode where the path ends and the content begins.
std::string Encode(const Record& record) {
    const std::string header = Header(record);
    return std::string(kMagic) + header + " " +
           std::to_string(Checksum({header, record.path, record.content})) + "\n" + record.path +
           record.content;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : rest_(text) {}
    bool Skip(std::string_view prefix) {
        if (!rest_.starts_with(prefix)) return false;
        rest_.remove_prefix(prefix.size());
        return true;
    }
    // Takes the text up to the next space or newline and consumes that separator too. It fails on
    // an empty word, on text with no separator left, or on a word longer than kMaxHeaderSize.
    std::optional<std::string_view> Word() {
        const std::size_t end = rest_.find_first_of(" \n");
        if (end == std::string_view::npos || end == 0 || end > kMaxHeaderSize) return std::nullopt;
        const std::string_view word = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return word;
    }
    template <typename Number>
    std::optional<Number> Take() {
        const auto word = Word();
        Number value{};
        if (!word) return std::nullopt;
        const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
        if (error != std::errc() || end != word->data() + word->size()) return std::nullopt;
        return value;
    }
    std::string_view Rest() const { return rest_; }

  private:
    std::string_view rest_;
};

// Fields are read in the order Header and Encode write them. After the checksum, the remaining
// bytes must be exactly the path and content lengths, so trailing or missing bytes reject the
// record.
std::optional<Record> Decode(std::string_view bytes) {
    Parser parser(bytes);
    if (!parser.Skip(kMagic)) return std::nullopt;
    Record record;
    const auto serial = parser.Take<std::uint64_t>();
    const auto keptAt = parser.Take<std::int64_t>();
    const auto identity = parser.Word();
    const auto pathSize = parser.Take<std::uint64_t>();
    const auto size = parser.Take<std::uint64_t>();
    const auto checksum = parser.Take<std::uint64_t>();
    if (!serial || !keptAt || !identity || !pathSize || !size || !checksum) return std::nullopt;
    if (parser.Rest().size() != *pathSize + *size || *pathSize > kMaxPathBytes) return std::nullopt;
    record.serial = *serial;
    record.keptAt = *keptAt;
    record.identity = std::string(*identity);
    record.path = std::string(parser.Rest().substr(0, *pathSize));
    record.content = std::string(parser.Rest().substr(*pathSize));
    // The header is formatted again from the parsed values, so a header the checksum was not
    // computed over fails here.
    if (Checksum({Header(record), record.path, record.content}) != *checksum) return std::nullopt;
    return record;
}

std::u16string KeptAtText(std::int64_t keptAt) {
    const std::time_t time = static_cast<std::time_t>(keptAt);
    const std::tm* local = std::localtime(&time);
    // Where the time cannot be made local, the bare count of seconds is shown instead.
    if (local == nullptr) return FromUtf8(std::to_string(keptAt));
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return FromUtf8(text);
}

// One of the file's records, where it lies.
struct Found {
    Record record;
    std::u16string path;
};

struct Records {
    std::vector<Found> found;  // newest first
    std::vector<std::u16string> skipped;
};

// Every record of the file at `fullPath` in the folders of the records; the
// records of other files that share the tag are no business of this one's.
Records FindRecords(const std::string& fullPath, const std::string& identity) {
    // Records that cannot be read or decoded go to `skipped` with the reason. Records of another
    // file that shares the tag, or of another folder identity, are dropped silently.
    Records records;
    const std::u16string prefix = Tag(fullPath) + u"-";
    for (const std::u16string& folder : store::ExistingFolders()) {
        for (const std::u16string& name : store::NamesIn(folder, prefix)) {
            const std::u16string path = platform::JoinPath(folder, name);
            const store::ReadRecord read = store::Read(path, kMaxRecordSize);
            std::optional<Record> record;
            if (read.bytes) record = Decode(*read.bytes);
            if (!record) {
                const std::string why =
                    read.bytes ? "it is damaged or of another program" : read.refusal;
                records.skipped.push_back(u"The record \"" + path +
                                          u"\" is not a kept version of this file and was "
                                          u"skipped: " +
                                          FromUtf8(why) + u".");
                continue;
            }
            if (record->path != fullPath || record->identity != identity) continue;
            records.found.push_back({std::move(*record), path});
        }
    }
    // Serial, not `keptAt`, decides the order, since the clock may have gone back between saves.
    std::sort(records.found.begin(), records.found.end(),
              [](const Found& a, const Found& b) { return a.record.serial > b.record.serial; });
    return records;
}

std::string FullPathText(std::u16string_view path) {
    return ToUtf8(FullPathOf(path));
}

// At most kMaxVersions; past kAlwaysKept, none older than kMaxAgeSeconds.
void Prune(const std::vector<Found>& newestFirst, std::int64_t now) noexcept {
    // Indices below kAlwaysKept are never visited. With 25 records, indices 20 to 24 go by count,
    // and index 5 goes too if it is over 90 days old.
    for (std::size_t i = kAlwaysKept; i < newestFirst.size(); ++i) {
        const Record& record = newestFirst[i].record;
        if (i >= kMaxVersions || now - record.keptAt > kMaxAgeSeconds)
            store::Remove(newestFirst[i].path);
    }
}

// Temporary records of this file's that killed saves left behind.
void RemoveLeftovers(std::u16string_view folder, std::u16string_view tag, std::int64_t now) {
    const std::u16string prefix = std::u16string(kTemporaryPrefix) + std::u16string(tag) + u"-";
    for (const std::u16string& name : store::NamesIn(folder, prefix)) {
        const std::string rest = ToUtf8(std::u16string_view(name).substr(prefix.size()));
        std::int64_t madeAt = 0;
        // from_chars stops at the '-' before the random letters, so only the time part of the name
        // is read. Names whose time does not parse stay.
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), madeAt);
        // An hour's margin, so that a running save's temporary file is not removed.
        if (error == std::errc() && now - madeAt > kTemporaryLifetimeSeconds)
            store::Remove(platform::JoinPath(folder, name));
    }
}

std::u16string RandomLetters() {
    // Seeded once per process; the letters keep two temporaries made in the same second apart.
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    std::u16string letters;
    for (int i = 0; i < 8; ++i) letters += kLetters[random() % 36];
    return letters;
}

}  // namespace

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Listing ListVersions(std::u16string_view path) {
    const std::string fullPath = FullPathText(path);
    Records records = FindRecords(fullPath, store::FolderIdentity(path));
    Listing listing;
    listing.skipped = std::move(records.skipped);
    int number = 0;
    for (const Found& found : records.found) {
        Version version;
        // Numbering follows the newest-first order, so 1 is the newest.
        version.number = ++number;
        version.keptAt = found.record.keptAt;
        version.keptAtText = KeptAtText(found.record.keptAt);
        version.size = found.record.content.size();
        version.record = ToUtf8(found.path);
        listing.versions.push_back(std::move(version));
    }
    return listing;
}

std::string ReadVersion(std::u16string_view path, const Version& version) {
    const std::u16string recordPath = FromUtf8(version.record);
    const store::ReadRecord read = store::Read(recordPath, kMaxRecordSize);
    if (!read.bytes)
        throw FileError("Cannot read the kept version \"" + version.record + "\". " + read.refusal);
    const std::optional<Record> record = Decode(*read.bytes);
    // The record is checked against the listing it came from, so a record replaced or changed
    // since the listing throws rather than giving other bytes.
    if (!record || record->path != FullPathText(path) || record->keptAt != version.keptAt ||
        record->content.size() != version.size)
        throw FileError("Cannot read the kept version \"" + version.record +
                        "\". It is damaged or no longer the version listed");
    return record->content;
}

Kept KeepVersion(std::u16string_view path, std::string_view storedBytes, std::int64_t now) {
    if (storedBytes.size() > kMaxConfigFileSize) return Kept::kTooLarge;
    const std::string fullPath = FullPathText(path);
    const std::string identity = store::FolderIdentity(path);
    const std::u16string folder = store::MakeFolder();
    const std::u16string tag = Tag(fullPath);
    // Leftovers are removed before the search, so they never count as records.
    RemoveLeftovers(folder, tag, now);
    Records records = FindRecords(fullPath, identity);
    if (!records.found.empty() && records.found.front().record.content == storedBytes) {
        // An unchanged file adds no record but still prunes by age.
        Prune(records.found, now);
        return Kept::kSameAsNewest;
    }
    Record record;
    // One past the newest serial, or 1 for a file with no versions.
    record.serial = records.found.empty() ? 1 : records.found.front().record.serial + 1;
    record.keptAt = now;
    record.identity = identity;
    record.path = fullPath;
    record.content = std::string(storedBytes);
    const std::u16string temporary = std::u16string(kTemporaryPrefix) + tag + u"-" +
                                     FromUtf8(std::to_string(now)) + u"-" + RandomLetters();
    // Another save of the same file may have taken the serial meanwhile:
    // the next one is free.
    for (int attempt = 0; attempt < 1000; ++attempt, ++record.serial) {
        const std::u16string name = RecordName(tag, record.serial);
        // WriteNew returning false means the name is taken, so the loop tries the next serial with
        // the same temporary name.
        if (!store::WriteNew(folder, temporary, name, Encode(record))) continue;
        // The new record goes in front, so Prune counts it among the newest kAlwaysKept.
        records.found.insert(records.found.begin(),
                             {std::move(record), platform::JoinPath(folder, name)});
        Prune(records.found, now);
        return Kept::kKept;
    }
    throw FileError("Cannot create file \"" + ToUtf8(platform::JoinPath(folder, tag)) +
                    "\". Every name for a new kept version is taken");
}

}  // namespace history
