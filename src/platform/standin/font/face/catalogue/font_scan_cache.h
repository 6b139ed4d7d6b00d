// The scans of font directories kept between runs, in a file of the user's cache folder: for each
// directory, which of its files may hold faces fontconfig does not list (font_scanner.h), under
// the directory's identity and what fontconfig lists of it. A run then reads a directory again
// only when its entries or fontconfig's listing of it changed, as fontconfig reads a directory
// again only when its cache of it is out of date.
#pragma once

#include "font/face/catalogue/font_scanner.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// What a scan of a directory holds for: the directory as a file (device, inode, modification and
// change times, size and link count, which change when an entry is added, removed or renamed; the
// change time also when the modification time is set back, which cannot be undone) and what
// fontconfig lists of it (count and an order-independent hash of names and face indices).
struct DirectoryKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint64_t size = 0;
    std::uint64_t links = 0;
    std::uint64_t listedHash = 0;
    std::uint32_t listedCount = 0;

    friend bool operator==(const DirectoryKey&, const DirectoryKey&) = default;
};

// A directory changed this recently may change again within the file system's timestamp
// granularity without its times changing, so a scan of it is not kept. (A change later sets the
// change time anew, which differs from one this old.) Times in whole seconds (or two, as on FAT)
// must be kSettledAfterNs old; times with a fraction of a second come from a file system that
// keeps them to a clock tick at worst, and need only be kSettledFineAfterNs old.
inline constexpr std::int64_t kSettledAfterNs = 2'000'000'000;
inline constexpr std::int64_t kSettledFineAfterNs = 100'000'000;

// What the choice of a face learnt of the names of a face it opened only to read them (one whose
// family fontconfig made up from its file name): whether it is usable, whether it has a family
// record, and the names it is listed under (its families and full names, as the platform reads
// them).
struct FaceNames {
    bool usable = false;
    bool hasFamily = false;
    std::vector<std::u16string> names;

    friend bool operator==(const FaceNames&, const FaceNames&) = default;
};

// The directory's key now; false when it is not a directory that can be examined. `settled`:
// its modification and change times are old enough (above) for its scan to be kept.
bool KeyOf(const std::string& directory, const ListedSummary& listed, DirectoryKey& key,
           bool& settled);

// The whole of a small regular file kept in the user's cache folder (at most `limit` bytes);
// false when it is missing, not a regular file, larger or unreadable.
bool ReadKeptFile(const std::string& path, std::string& out, std::size_t limit);
// Writes a file kept in the user's cache folder: to a temporary file beside it, then renamed over
// it; the folders between `within` (which must be there, never made here) and the file are made
// as needed, for this user only. False when it could not be written (the old file stays).
bool WriteKeptFile(const std::string& within, const std::string& path, const std::string& bytes);
// The FNV-1a 64 hash that ends each kept file.
std::uint64_t KeptHash(const std::string& bytes);

class ScanCache {
public:
    // Where the cache file is kept: `path`, whose folders below `within` (a folder that must
    // exist, never made here) are made as needed.
    struct Location {
        std::string within;
        std::string path;
    };
    // The user's cache folder: $XDG_CACHE_HOME when it is an absolute path other than the root
    // (a relative one is ignored, as the XDG rules say; the root is no user's), else ~/.cache
    // under a $HOME that is such a path. Empty when there is neither: nothing is kept.
    static Location DefaultLocation();
    static std::string DefaultPath() { return DefaultLocation().path; }

    // The most names a directory's entry holds, and their most bytes: a directory with more
    // files to examine is kept as "too large" only (it is scanned on every run, and the cache
    // file is not written again for it while it stays as it is).
    static constexpr std::size_t kMaxNames = 4096;
    // The most directories a cache holds; one more starts it again, empty.
    static constexpr std::size_t kMaxDirectories = 65536;
    static constexpr std::size_t kMaxNameBytes = std::size_t{256} << 10;
    // The most names of one face kept, and their most UTF-16 units each: a face with more is
    // not kept (its file is read on every run).
    static constexpr std::size_t kMaxFaceNames = 256;
    static constexpr std::size_t kMaxFaceNameUnits = 1024;

    // Reads the cache file at `path` (empty: none). A file that is missing, cut short, damaged,
    // of another format or version, or larger than it may be leaves the cache empty: nothing of it
    // is trusted. `within`: as in Location; empty, the file's own folder must exist.
    explicit ScanCache(std::string path, std::string within = {});
    explicit ScanCache(Location location)
        : ScanCache(std::move(location.path), std::move(location.within)) {}

    // True when the file was read and held a valid cache.
    bool Loaded() const { return loaded_; }
    // The files to examine of the directory, scanned under `key`; null when the directory was
    // not scanned under it, or its scan was too large to keep.
    const std::vector<std::string>* Find(const std::string& directory,
                                         const DirectoryKey& key) const;
    // Keeps the scan of the directory under `key`, replacing any other of it (a scan too large is
    // kept as that only). The same scan under the same key again changes nothing.
    void Record(const std::string& directory, const DirectoryKey& key,
                std::vector<std::string> names);
    // The names learnt of face `index` of the directory's file `file`, under `key`; null when
    // none were kept under it.
    const FaceNames* FindNames(const std::string& directory, const DirectoryKey& key,
                               const std::string& file, int index) const;
    // Keeps the names of a face of the directory's file under `key` (a directory kept under
    // another key is forgotten first, its scan with it). Names over the bounds above are not kept.
    void RecordNames(const std::string& directory, const DirectoryKey& key, const std::string& file,
                     int index, FaceNames names);
    // Forgets the directories other than `directories` (those of the current configuration).
    void Prune(const std::vector<std::string>& directories);
    // The directories held.
    std::size_t Size() const { return entries_.size(); }
    // Writes the cache when something was recorded or forgotten: to a temporary file beside it,
    // then renamed over it, so that a reader sees the old file or the new one whole. False when
    // it could not be written (the old file stays).
    bool Save();

private:
    struct Entry {
        DirectoryKey key;
        bool scanned = true; // false: only face names are kept, the directory was not scanned
        bool tooLarge = false;
        std::vector<std::string> names;
        std::map<std::pair<std::string, int>, FaceNames> faces;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // The cache file's bytes.
    std::string Encoded() const;

    std::string path_;
    std::string within_;
    std::map<std::string, Entry> entries_;
    bool loaded_ = false;
    bool changed_ = false;
};

} // namespace standin
