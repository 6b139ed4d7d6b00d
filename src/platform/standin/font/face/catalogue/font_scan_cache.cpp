// The file of directory scans kept between runs. Layout, numbers little-endian:
//   "MORVSCAN" (8 bytes), format version (u32), entry count (u32), entries, FNV-1a 64 hash of
//   everything before it (u64).
//   entry: directory (u32 length, bytes), device, inode (u64), modification and change times in
//   nanoseconds (i64), size, link count, listed hash (u64), listed count (u32), file count (u32;
//   kTooLarge: a scan too large to keep, no names follow; kNotScanned: the directory was not
//   scanned, no names follow), each file name (u32 length, bytes), face count (u32), each face:
//   file name (u32 length, bytes), face index (u32), flags (u8: 1 usable, 2 has a family record),
//   name count (u32), each name (u32 length, UTF-16 little-endian units).
#include "font/face/catalogue/font_scan_cache.h"

#include "font/face/catalogue/fnv1a.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

namespace standin {
namespace {

// These eight characters have no terminating zero, so they are written and compared by size, not
// as a C string.
constexpr char kMagic[8] = {'M', 'O', 'R', 'V', 'S', 'C', 'A', 'N'};
// The constructor refuses any other number. A change to the layout in Encoded needs a new one, or
// older files with a correct hash would be read by the wrong rules.
constexpr std::uint32_t kVersion = 3;
// Bounds that no real cache reaches: a file or a count past them is not read.
constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;
// Bounds the bytes of one string on reading. The longest face name kept, 1024 units or 2048 bytes,
// fits.
constexpr std::uint32_t kMaxString = 4096;
// This marker and the next stand where an entry's file count goes. Both are far above kMaxNames,
// so they can't be mistaken for a real count.
constexpr std::uint32_t kTooLarge = 0xFFFFFFFF;
constexpr std::uint32_t kNotScanned = 0xFFFFFFFE;
constexpr std::uint8_t kUsable = 1;
constexpr std::uint8_t kHasFamily = 2;

// True when the names are more than an entry holds.
bool TooLarge(const std::vector<std::string>& names) {
    if (names.size() > ScanCache::kMaxNames) {
        return true;
    }
    std::size_t bytes = 0;
    for (const std::string& name : names) {
        bytes += name.size();
    }
    return bytes > ScanCache::kMaxNameBytes;
}

// True when the face's names are more than an entry holds.
bool TooLarge(const FaceNames& face) {
    return face.names.size() > ScanCache::kMaxFaceNames ||
           std::any_of(face.names.begin(), face.names.end(), [](const std::u16string& name) {
               return name.size() > ScanCache::kMaxFaceNameUnits;
           });
}

// A face's name as bytes (UTF-16 little-endian) and back.
std::string Utf16Bytes(const std::u16string& name) {
    std::string bytes;
    bytes.reserve(name.size() * 2);
    for (const char16_t unit : name) {
        // The low byte goes first whatever the host's byte order: the unit 0x0141 becomes 0x41,
        // 0x01.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

bool FromUtf16Bytes(const std::string& bytes, std::u16string& name) {
    // An odd number of bytes can't be whole units. The length limit is the one RecordNames
    // applies, so names it accepted pass here.
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > ScanCache::kMaxFaceNameUnits) {
        return false;
    }
    name.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // The casts to unsigned char matter where char is signed: a low byte of 0xE9 would
        // otherwise extend its sign and overwrite the high byte.
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return true;
}

// A file name of the directory, as an entry holds it.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos;
}

// True when the path is absolute and names a folder other than the root.
bool UsableFolder(const char* path) {
    if (path == nullptr || path[0] != '/') {
        return false;
    }
    // Normalising by text alone shows that paths such as "/tmp/.." or "//" are really the root:
    // only slashes are left, and they are refused.
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    return normal.find_first_not_of('/') != std::string::npos;
}

// A bounded reader of the file's bytes: every read says whether it lay inside.
class Reader {
public:
    // Holds a reference, so the string must outlive the reader. The constructor of ScanCache
    // passes an end that leaves out the stored hash.
    Reader(const std::string& bytes, std::size_t end) : bytes_(bytes), end_(end) {}
    bool Bytes(void* out, std::size_t size) {
        // Since at_ never passes end_, this subtraction can't wrap, whereas at_ + size could
        // overflow for a huge size.
        if (size > end_ - at_) {
            return false;
        }
        std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    template <typename T> bool Number(T& out) {
        unsigned char raw[sizeof(T)];
        if (!Bytes(raw, sizeof raw)) {
            return false;
        }
        std::uint64_t value = 0;
        // Starts from the last byte, the most significant: 03 00 00 00 gives 3. Signed times come
        // back through the cast from the unsigned value.
        for (std::size_t i = sizeof(T); i-- > 0;) {
            value = value << 8 | raw[i];
        }
        out = static_cast<T>(value);
        return true;
    }
    bool String(std::string& out) {
        std::uint32_t size = 0;
        // The length is checked against the bound and the bytes left before anything is allocated,
        // so a wrong length costs no memory. After a failure the position is past the length, so
        // callers give up instead of reading on.
        if (!Number(size) || size > kMaxString || size > end_ - at_) {
            return false;
        }
        out.assign(bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == end_; }

private:
    const std::string& bytes_;
    std::size_t end_;
    std::size_t at_ = 0;
};

// The type of the argument decides how many bytes are written. Callers therefore cast sizes to 32
// bits; a plain size_t could take eight bytes and shift everything after it.
template <typename T> void PutNumber(std::string& out, T value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
    }
}

void PutString(std::string& out, const std::string& value) {
    PutNumber(out, static_cast<std::uint32_t>(value.size()));
    out += value;
}

// The whole file, when it is a regular file no larger than kMaxFileSize.
bool ReadWhole(const std::string& path, std::string& out, std::size_t limit = kMaxFileSize) {
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. The type is then checked on the open
    // descriptor, so the file examined is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // One read may return less than asked, so it goes on from the bytes done. An interrupted
        // read is tried again; a result of zero means the file shrank after its size was taken,
        // and counts as failure.
        while (ok && done < out.size()) {
            const ssize_t got =
                pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            ok = got > 0;
            done += ok ? static_cast<std::size_t>(got) : 0;
        }
    }
    close(fd);
    return ok;
}

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; the loop continues after that part and retries
        // when a signal interrupts it.
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::int64_t Nanoseconds(const timespec& t) {
    // Seconds are widened to 64 bits before the multiplication: 1 s and 5 ns give 1000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

bool WriteKeptFile(const std::string& within, const std::string& path, const std::string& bytes) {
    // The folders below `within` are made as needed, for this user only; `within` itself must
    // be there.
    struct stat st {};
    if (stat(within.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        path.compare(0, within.size(), within) != 0) {
        return false;
    }
    // The search starts after the separator that follows `within`. With "/home/u" and
    // "/home/u/.cache/morvanteline/font-directories" it makes "/home/u/.cache", then
    // "/home/u/.cache/morvanteline"; the last part, the file, has no slash after it and is left
    // alone.
    for (std::size_t slash = path.find('/', within.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The result is ignored because the folder usually exists already. If it could not be
        // made, creating the temporary file below fails instead.
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
    // The temporary file lies in the same folder as the target, because rename replaces a file in
    // one step only within one file system. mkostemp fills in the X characters in place, so the
    // string then holds the real name.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteWhole(fd, bytes);
    // Closed whether or not the writing succeeded, so the descriptor is not leaked. Some file
    // systems report a write error only here, so a failed close also stops the rename.
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadKeptFile(const std::string& path, std::string& out, std::size_t limit) {
    return ReadWhole(path, out, limit);
}

std::uint64_t KeptHash(const std::string& bytes) {
    return Fnv1a(bytes.data(), bytes.size());
}

bool KeyOf(const std::string& directory, const ListedSummary& listed, DirectoryKey& key,
           bool& settled) {
    struct stat st {};
    // stat follows a symbolic link, so the key describes the directory it leads to. On failure
    // neither `key` nor `settled` is touched.
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    key = DirectoryKey{};
    key.device = static_cast<std::uint64_t>(st.st_dev);
    key.inode = static_cast<std::uint64_t>(st.st_ino);
    key.mtimeNs = Nanoseconds(st.st_mtim);
    key.ctimeNs = Nanoseconds(st.st_ctim);
    key.size = static_cast<std::uint64_t>(st.st_size);
    key.links = static_cast<std::uint64_t>(st.st_nlink);
    key.listedHash = listed.hash;
    key.listedCount = listed.count;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A change time that happens to fall on a whole second merely gets the longer wait.
    const bool fine = st.st_ctim.tv_nsec != 0; // (the change time cannot be set by hand)
    const std::int64_t latest = std::max(key.mtimeNs, key.ctimeNs);
    // With a change time of 10.25 s and a clock at 10.40 s the age is 150 ms, enough for the fine
    // limit. With 10.00 s and 11.50 s it is 1.5 s, short of the two seconds needed. A time in the
    // future gives a negative age and is not settled.
    settled = Nanoseconds(now) - latest >= (fine ? kSettledFineAfterNs : kSettledAfterNs);
    return true;
}

ScanCache::Location ScanCache::DefaultLocation() {
    const std::string file = "/morvanteline/font-directories";
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); UsableFolder(cache)) {
        return {cache, cache + file};
    }
    if (const char* home = std::getenv("HOME"); UsableFolder(home)) {
        // `within` is the home folder here, so a missing .cache is made too, while a missing
        // $XDG_CACHE_HOME folder makes the write fail.
        return {home, std::string(home) + "/.cache" + file};
    }
    return {};
}

ScanCache::ScanCache(std::string path, std::string within)
    : path_(std::move(path)), within_(std::move(within)) {
    if (within_.empty()) {
        within_ = std::filesystem::path(path_).parent_path().string();
    }
    std::string bytes;
    // The smallest valid file has 24 bytes: magic 8, version 4, entry count 4 and hash 8. This
    // check also keeps the subtraction below from wrapping.
    if (path_.empty() || !ReadWhole(path_, bytes) || bytes.size() < sizeof kMagic + 8 + 8) {
        return;
    }
    const std::size_t body = bytes.size() - 8;
    std::uint64_t stored = 0;
    for (std::size_t i = 8; i-- > 0;) {
        stored = stored << 8 | static_cast<unsigned char>(bytes[body + i]);
    }
    // The hash is compared before any field is parsed, so a file cut short or altered by accident
    // stops here.
    if (stored != Fnv1a(bytes.data(), body)) {
        return;
    }
    Reader in(bytes, body);
    char magic[sizeof kMagic];
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in.Number(version) || version != kVersion || !in.Number(count) ||
        count > ScanCache::kMaxDirectories) {
        return;
    }
    // Entries are gathered here and moved to the member only after the whole file has passed. Each
    // early return thus leaves the cache empty and not loaded, never half filled.
    std::map<std::string, Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string directory;
        Entry entry;
        std::uint32_t names = 0;
        // The order of these reads must match the writes in Encoded, field by field and width by
        // width.
        if (!in.String(directory) || !in.Number(entry.key.device) || !in.Number(entry.key.inode) ||
            !in.Number(entry.key.mtimeNs) || !in.Number(entry.key.ctimeNs) ||
            !in.Number(entry.key.size) || !in.Number(entry.key.links) ||
            !in.Number(entry.key.listedHash) || !in.Number(entry.key.listedCount) ||
            !in.Number(names) ||
            (names > kMaxNames && names != kTooLarge && names != kNotScanned)) {
            return;
        }
        entry.tooLarge = names == kTooLarge;
        entry.scanned = names != kNotScanned;
        // Both markers mean that no file names follow, but the face count and the faces still do.
        const std::uint32_t listedNames = entry.tooLarge || !entry.scanned ? 0 : names;
        for (std::uint32_t n = 0; n < listedNames; ++n) {
            std::string name;
            if (!in.String(name) || !PlainFileName(name)) {
                return;
            }
            entry.names.push_back(std::move(name));
        }
        // The count was bounded above; this also applies the limit on total bytes that Record
        // applies.
        if (TooLarge(entry.names)) {
            return;
        }
        std::uint32_t faces = 0;
        if (!in.Number(faces) || faces > kMaxNames) {
            return;
        }
        for (std::uint32_t f = 0; f < faces; ++f) {
            std::string file;
            std::uint32_t index = 0;
            std::uint8_t flags = 0;
            std::uint32_t nameCount = 0;
            if (!in.String(file) || !PlainFileName(file) || !in.Number(index) || index > 0xFFFF ||
                !in.Number(flags) || flags > (kUsable | kHasFamily) || !in.Number(nameCount) ||
                nameCount > kMaxFaceNames) {
                return;
            }
            FaceNames face;
            face.usable = (flags & kUsable) != 0;
            face.hasFamily = (flags & kHasFamily) != 0;
            for (std::uint32_t n = 0; n < nameCount; ++n) {
                std::string raw;
                std::u16string name;
                if (!in.String(raw) || !FromUtf16Bytes(raw, name)) {
                    return;
                }
                face.names.push_back(std::move(name));
            }
            if (!entry.faces
                     .emplace(std::pair{std::move(file), static_cast<int>(index)}, std::move(face))
                     .second) {
                return; // a face twice: not a file this code wrote
            }
        }
        entries[std::move(directory)] = std::move(entry);
    }
    // Bytes left before the hash mean that the counts don't describe the file, so all of it is
    // dropped.
    if (!in.AtEnd()) {
        return;
    }
    entries_ = std::move(entries);
    loaded_ = true;
}

const std::vector<std::string>* ScanCache::Find(const std::string& directory,
                                                const DirectoryKey& key) const {
    const auto found = entries_.find(directory);
    // An empty list differs from null: it says the directory was scanned and has nothing to
    // examine. The pointer leads into the entry, so it must not be used after a call that
    // replaces, empties or removes that entry.
    return found != entries_.end() && found->second.key == key && found->second.scanned &&
                   !found->second.tooLarge
               ? &found->second.names
               : nullptr;
}

const FaceNames* ScanCache::FindNames(const std::string& directory, const DirectoryKey& key,
                                      const std::string& file, int index) const {
    const auto found = entries_.find(directory);
    // Unlike Find, this ignores `scanned` and `tooLarge`: names learnt of a face hold for the key
    // whether or not the scan was kept.
    if (found == entries_.end() || found->second.key != key) {
        return nullptr;
    }
    const auto face = found->second.faces.find({file, index});
    return face != found->second.faces.end() ? &face->second : nullptr;
}

void ScanCache::RecordNames(const std::string& directory, const DirectoryKey& key,
                            const std::string& file, int index, FaceNames names) {
    // The constructor refuses a whole file over one face outside these limits, so such a face is
    // dropped before it gets in.
    if (TooLarge(names) || !PlainFileName(file) || index < 0 || index > 0xFFFF) {
        return;
    }
    auto found = entries_.find(directory);
    if (found == entries_.end() || found->second.key != key) {
        // Only a directory not held yet adds an entry; one held under another key is replaced and
        // can't push the map past its limit.
        if (entries_.size() >= kMaxDirectories && found == entries_.end()) {
            entries_.clear();
        }
        Entry entry;
        entry.key = key;
        // Makes Find return null, so the directory is still scanned. Record then carries the faces
        // over when the key is the same.
        entry.scanned = false;
        found = entries_.insert_or_assign(directory, std::move(entry)).first;
        changed_ = true;
    }
    auto& faces = found->second.faces;
    const auto face = faces.find({file, index});
    if (face != faces.end() && face->second == names) {
        return;
    }
    // A full entry takes no new face, but one already held may still get new names.
    if (face == faces.end() && faces.size() >= kMaxNames) {
        return;
    }
    faces.insert_or_assign(std::pair{file, index}, std::move(names));
    changed_ = true;
}

void ScanCache::Record(const std::string& directory, const DirectoryKey& key,
                       std::vector<std::string> names) {
    Entry entry;
    entry.key = key;
    // Judged before the names are moved away. A scan of 5000 names is over the 4096 allowed, so it
    // is kept with the mark and an empty list.
    entry.tooLarge = TooLarge(names);
    if (!entry.tooLarge) {
        entry.names = std::move(names);
    }
    const auto found = entries_.find(directory);
    if (found != entries_.end() && found->second.key == key) {
        entry.faces = found->second.faces; // learnt under the same key: still true
    }
    // The comparison covers key, marks, names and faces. Without this return, each run that
    // repeats a scan would write the file again.
    if (found != entries_.end() && found->second == entry) {
        return;
    }
    if (entries_.size() >= kMaxDirectories && found == entries_.end()) {
        entries_.clear(); // a cache that large is not a user's: start again
    }
    entries_[directory] = std::move(entry);
    changed_ = true;
}

void ScanCache::Prune(const std::vector<std::string>& directories) {
    const std::set<std::string> keep(directories.begin(), directories.end());
    // The |= keeps a change noted earlier when nothing is erased now.
    changed_ |= std::erase_if(entries_,
                              [&](const auto& entry) { return keep.count(entry.first) == 0; }) > 0;
}

std::string ScanCache::Encoded() const {
    std::string bytes(kMagic, sizeof kMagic);
    PutNumber(bytes, kVersion);
    PutNumber(bytes, static_cast<std::uint32_t>(entries_.size()));
    // The map is sorted by directory, and each entry's faces by file and index, so the same
    // contents give the same bytes.
    for (const auto& [directory, entry] : entries_) {
        PutString(bytes, directory);
        PutNumber(bytes, entry.key.device);
        PutNumber(bytes, entry.key.inode);
        PutNumber(bytes, entry.key.mtimeNs);
        PutNumber(bytes, entry.key.ctimeNs);
        PutNumber(bytes, entry.key.size);
        PutNumber(bytes, entry.key.links);
        PutNumber(bytes, entry.key.listedHash);
        PutNumber(bytes, entry.key.listedCount);
        // "Not scanned" is tested first. Entries with either mark hold no names, so the loop below
        // writes none, as the constructor expects.
        PutNumber(bytes, !entry.scanned   ? kNotScanned
                         : entry.tooLarge ? kTooLarge
                                          : static_cast<std::uint32_t>(entry.names.size()));
        for (const std::string& name : entry.names) {
            PutString(bytes, name);
        }
        PutNumber(bytes, static_cast<std::uint32_t>(entry.faces.size()));
        for (const auto& [face, names] : entry.faces) {
            PutString(bytes, face.first);
            PutNumber(bytes, static_cast<std::uint32_t>(face.second));
            // The cast makes this a single byte: a usable face with a family record gives 3.
            PutNumber(bytes, static_cast<std::uint8_t>((names.usable ? kUsable : 0) |
                                                       (names.hasFamily ? kHasFamily : 0)));
            PutNumber(bytes, static_cast<std::uint32_t>(names.names.size()));
            for (const std::u16string& name : names.names) {
                PutString(bytes, Utf16Bytes(name));
            }
        }
    }
    // The hash is worked out before PutNumber appends to the string, so it covers everything but
    // itself.
    PutNumber(bytes, Fnv1a(bytes.data(), bytes.size()));
    return bytes;
}

bool ScanCache::Save() {
    if (!changed_ || path_.empty()) {
        // Nothing to write counts as success; changes without a path to write them to count as
        // failure.
        return !changed_;
    }
    std::string bytes = Encoded();
    // Over the file's bound (many directories of many files each): the largest scans are kept as
    // too large only, until the rest fits.
    while (bytes.size() > kMaxFileSize) {
        Entry* largest = nullptr;
        const auto weight = [](const Entry& entry) {
            return entry.names.size() + entry.faces.size();
        };
        for (auto& [directory, entry] : entries_) {
            if (largest == nullptr || weight(entry) > weight(*largest)) {
                largest = &entry;
            }
        }
        // When the largest entry has no names or faces left to drop, another round would not
        // shrink the file, so this ends the loop.
        if (largest == nullptr || weight(*largest) == 0) {
            return false;
        }
        // An entry that was never scanned stays "not scanned" instead of claiming a scan too large
        // to keep.
        largest->tooLarge = largest->scanned;
        largest->names.clear();
        largest->faces.clear();
        bytes = Encoded();
    }
    // On failure `changed_` stays set, so a later Save tries again.
    if (!WriteKeptFile(within_, path_, bytes)) {
        return false;
    }
    changed_ = false;
    return true;
}

} // namespace standin
