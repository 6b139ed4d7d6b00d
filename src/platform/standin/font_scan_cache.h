// The scans of font directories kept between runs, in a file of the user's cache folder: for each
// directory, which of its files may hold faces fontconfig does not list (font_scanner.h), under
// the directory's identity and what fontconfig lists of it. A run then reads a directory again
// only when its entries or fontconfig's listing of it changed, as fontconfig reads a directory
// again only when its cache of it is out of date.
#pragma once

#include "font_scanner.h"

#include <cstdint>
#include <map>
#include <string>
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

// The directory's key now; false when it is not a directory that can be examined. `settled`:
// its modification and change times are old enough (above) for its scan to be kept.
bool KeyOf(const std::string& directory, const ListedSummary& listed, DirectoryKey& key,
           bool& settled);

class ScanCache {
public:
    // The cache file in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache); empty when there
    // is neither.
    static std::string DefaultPath();

    // Reads the cache file at `path` (empty: none). A file that is missing, cut short, damaged,
    // of another format or version, or larger than it may be leaves the cache empty: nothing of it
    // is trusted.
    explicit ScanCache(std::string path);

    // True when the file was read and held a valid cache.
    bool Loaded() const { return loaded_; }
    // The files to examine of the directory, scanned under `key`; null when the directory was
    // not scanned under it.
    const std::vector<std::string>* Find(const std::string& directory,
                                         const DirectoryKey& key) const;
    // Keeps the scan of the directory under `key`, replacing any other of it.
    void Record(const std::string& directory, const DirectoryKey& key,
                std::vector<std::string> names);
    // Writes the cache when something was recorded: to a temporary file beside it, then renamed
    // over it, so that a reader sees the old file or the new one whole. False when it could not
    // be written (the old file stays).
    bool Save();

private:
    struct Entry {
        DirectoryKey key;
        std::vector<std::string> names;
    };
    std::string path_;
    std::map<std::string, Entry> entries_;
    bool loaded_ = false;
    bool changed_ = false;
};

} // namespace standin
