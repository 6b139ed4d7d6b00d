// The one bounded reader of sfnt font files (TrueType, CFF in sfnt, and their collections): every
// number is read through a bounds-checked big-endian view, files are read with positioned reads
// of what is needed (never whole), and only regular files are opened, in a way that cannot block.
// It has no knowledge of FreeType, so it reads what FreeType cannot open as well.
#pragma once

#include "sfnt/expected.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin::sfnt {

// ---- Limits ------------------------------------------------------------------------------------

// Faces read of one collection: a collection holds one face per style and writing system, a few
// dozen in the largest real ones; a header claiming millions must not make a scan read millions.
inline constexpr std::size_t kMaxFacesPerCollection = 256;
// Name records read of one name table, and the text they may hold together: a real table holds a
// few hundred records of a few KiB in all; 65535 records may each point to the same 64 KiB
// string, which would otherwise ask for 4 GiB.
inline constexpr std::size_t kMaxNameRecords = 4096;
inline constexpr std::size_t kMaxNameText = std::size_t{1} << 20;
// The largest single read: a table directory of 65535 entries is about 1 MiB.
inline constexpr std::size_t kMaxRead = std::size_t{16} << 20;

// ---- Why a read gives no value ----------------------------------------------------------------

enum class Fault {
    NotSfnt,  // the source does not start as an sfnt font or collection
    Absent,   // the face or table asked for is not there
    CutShort, // what is asked for starts inside the source but reaches past its end
};
// A few words for the fault, for the debug output.
const char* Describe(Fault fault);

// A value read, or why there is none.
template <class T> using Read = Expected<T, Fault>;

// ---- Big-endian numbers ------------------------------------------------------------------------

// A view of bytes read as big-endian numbers; every read says whether it lay inside the view.
class BigEndian {
public:
    BigEndian() = default;
    BigEndian(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit BigEndian(const std::vector<std::uint8_t>& bytes)
        : data_(bytes.data()), size_(bytes.size()) {}

    std::size_t Size() const { return size_; }
    const std::uint8_t* Data() const { return data_; }

    // True when `length` bytes at `at` lie inside the view.
    bool Holds(std::size_t at, std::size_t length) const {
        return at <= size_ && length <= size_ - at;
    }
    bool U8(std::size_t at, unsigned& out) const;
    bool U16(std::size_t at, unsigned& out) const;
    bool S16(std::size_t at, int& out) const;
    bool U32(std::size_t at, std::uint32_t& out) const;
    // The value, or `fallback` when it does not lie inside the view.
    unsigned U16Or(std::size_t at, unsigned fallback) const;
    std::uint32_t U32Or(std::size_t at, std::uint32_t fallback) const;
    // The bytes [at, at + length) as a view of their own; false when they do not lie inside.
    bool Sub(std::size_t at, std::size_t length, BigEndian& out) const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// ---- Sources of bytes --------------------------------------------------------------------------

class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly `length` bytes at `offset` (at most kMaxRead) into `out`; false when they do not lie
    // inside the source or cannot all be read.
    bool Read(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) const;
    // Up to `length` bytes at `offset` into `buffer`; the count read (short at the end, or when the
    // source shrank).
    virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                               std::size_t length) const = 0;
};

// Bytes in memory (the fuzz target and the tests).
class MemorySource final : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A font file opened for positioned reads. Only a regular file opens (a symbolic link to one
// counts): a FIFO, a device, a directory or a socket is refused without being read, and the file
// is opened non-blocking, so that nothing named like a font can hold a scan.
class FileSource final : public Source {
public:
    // Null when the path is not a regular file or cannot be opened.
    static std::unique_ptr<FileSource> Open(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // The size when opened.
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override;
    // True while the file is as it was when opened (size, modification and change times) and no
    // read came up short: what was read of it belongs to one version of the file.
    bool Unchanged() const;

    // While buffered, reads smaller than this, after the first, are served from one block of the
    // file of this size, read once: FreeType and the table reader read a face a few bytes at a
    // time while opening it (a directory entry, a header field, a name record), so that costs two
    // or three reads instead of a hundred. Off (the default, and whenever it is turned off, which
    // drops the block), every read goes to the file, so that one after the file was cut short
    // fails.
    static constexpr std::size_t kBlockSize = 16384;
    void Buffered(bool on) const;

private:
    FileSource(int fd, std::uint64_t size, long long mtimeNs, long long ctimeNs)
        : fd_(fd), size_(size), mtimeNs_(mtimeNs), ctimeNs_(ctimeNs) {}
    std::size_t ReadDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) const;

    int fd_;
    std::uint64_t size_;
    long long mtimeNs_;
    long long ctimeNs_;
    mutable bool shortRead_ = false;
    mutable bool buffered_ = false;
    mutable bool readBefore_ = false;
    mutable std::vector<std::uint8_t> block_; // the bytes read from blockStart_ on
    mutable std::uint64_t blockStart_ = 0;
};

// ---- sfnt structures ---------------------------------------------------------------------------

inline constexpr std::uint32_t Tag(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}
inline constexpr std::uint32_t kTagCollection = Tag('t', 't', 'c', 'f');

// True when the first four bytes are those of an sfnt font (TrueType, CFF, Apple 'true') or of a
// collection.
bool IsSfntMagic(std::uint32_t magic);

// The offsets of the source's faces: {0} for a single font; for a collection, those of its
// header's offsets that lie inside the source, at most kMaxFacesPerCollection. NotSfnt when the
// source does not start as an sfnt font or collection, CutShort when its header is cut short.
Read<std::vector<std::uint32_t>> FaceOffsets(const Source& source);
// The offset of face `index`: as FaceOffsets, and Absent when the source has no such face.
Read<std::uint32_t> FaceStart(const Source& source, int index);

struct TableRecord {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0; // from the start of the file, as the directory gives it
    std::uint32_t length = 0;

    // True when the whole table lies inside a file of `size` bytes.
    bool InsideOf(std::uint64_t size) const { return offset <= size && length <= size - offset; }
};

// The table directory of the face at `start`: every entry, in the directory's order. CutShort
// when the header or the directory does not lie inside the source.
Read<std::vector<TableRecord>> TableDirectory(const Source& source, std::uint32_t start);

// A face's file and its table directory, for reading its tables by tag. The source is borrowed:
// it must outlive the record.
struct FaceTables {
    const Source* source = nullptr;
    std::vector<TableRecord> directory;
};

// The first entry of the tag, or null.
const TableRecord* FindTable(const std::vector<TableRecord>& directory, std::uint32_t tag);

// The first entry of the tag; Absent when the directory has none.
Read<TableRecord> TableOf(const std::vector<TableRecord>& directory, std::uint32_t tag);

// The first min(length, `limit`) bytes of the table; CutShort when they do not lie inside the
// source.
Read<std::vector<std::uint8_t>> ReadTable(const Source& source, const TableRecord& table,
                                          std::size_t limit);

struct NameRecord {
    std::uint16_t platformId = 0;
    std::uint16_t encodingId = 0;
    std::uint16_t languageId = 0;
    std::uint16_t nameId = 0;
    std::uint64_t textOffset = 0;   // where the text lies in the file
    std::vector<std::uint8_t> text; // the record's bytes as stored
};

// The records of the name table: those of its record array that lie inside the table (a count
// larger than the table holds reads the ones that fit), each with its text at the table's
// storage offset plus the record's offset, wherever in the file that lies (the text need not
// follow the record array). A record whose text does not lie inside the source is left out.
// With `nameIds` non-empty only records of those name IDs are kept. At most kMaxNameRecords
// records and kMaxNameText bytes of text are kept. CutShort when the table's header does not lie
// inside the table and the source.
Read<std::vector<NameRecord>> NameRecords(const Source& source, const TableRecord& name,
                                          const std::vector<std::uint16_t>& nameIds);

} // namespace standin::sfnt
