/*
 * Reads face offsets, table directories and name records of sfnt fonts from memory or an open
 * file, checking counts and offsets taken from the font before they are followed. Source::Read
 * gets its bytes from the source's ReadAt and gives all that was asked or fails; a BigEndian view
 * then takes the numbers out of the buffer. The usual path runs from FaceStart to TableDirectory,
 * then through FindTable or TableOf to ReadTable or NameRecords. FileSource keeps a block and a
 * short-read mark that its const reads change, so Unchanged is to be asked after the reads it
 * should vouch for.
 */
#include "sfnt/sfnt_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin::sfnt {

// ---- BigEndian ---------------------------------------------------------------------------------

bool BigEndian::U8(std::size_t at, unsigned& out) const {
    if (!Holds(at, 1)) {
        return false;
    }
    out = data_[at];
    return true;
}

// On failure `out` keeps its old value; U16Or and S16 rely on the returned flag, not on the value.
bool BigEndian::U16(std::size_t at, unsigned& out) const {
    if (!Holds(at, 2)) {
        return false;
    }
    out = static_cast<unsigned>(data_[at]) << 8 | data_[at + 1];
    return true;
}

bool BigEndian::S16(std::size_t at, int& out) const {
    unsigned value = 0;
    if (!U16(at, value)) {
        return false;
    }
    // Going through 16 bits brings the sign back: the bytes FF FE read as 65534 and become -2.
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return true;
}

bool BigEndian::U32(std::size_t at, std::uint32_t& out) const {
    if (!Holds(at, 4)) {
        return false;
    }
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    out = static_cast<std::uint32_t>(data_[at]) << 24 |
          static_cast<std::uint32_t>(data_[at + 1]) << 16 |
          static_cast<std::uint32_t>(data_[at + 2]) << 8 | data_[at + 3];
    return true;
}

unsigned BigEndian::U16Or(std::size_t at, unsigned fallback) const {
    unsigned value = 0;
    return U16(at, value) ? value : fallback;
}

std::uint32_t BigEndian::U32Or(std::size_t at, std::uint32_t fallback) const {
    std::uint32_t value = 0;
    return U32(at, value) ? value : fallback;
}

// The new view borrows the same bytes, so it is valid only as long as they are.
bool BigEndian::Sub(std::size_t at, std::size_t length, BigEndian& out) const {
    if (!Holds(at, length)) {
        return false;
    }
    out = BigEndian(data_ + at, length);
    return true;
}

// ---- Sources -----------------------------------------------------------------------------------

bool Source::Read(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& out) const {
    const std::uint64_t size = Size();
    // The order matters: `size - offset` is taken only once offset <= size is known, so it cannot
    // wrap, and no sum of offset and length is formed. The kMaxRead test comes before the resize,
    // so a false length cannot ask for a huge buffer.
    if (length > kMaxRead || offset > size || length > size - offset) {
        return false;
    }
    out.resize(length);
    // A partial read counts as failure, but `out` has been resized by then, so its contents mean
    // nothing when this returns false.
    return ReadAt(offset, out.data(), length) == length;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                                 std::size_t length) const {
    if (offset >= size_) {
        return 0;
    }
    // With 100 bytes held, a read of 20 at offset 90 copies 10 and returns 10.
    const std::size_t count = std::min<std::uint64_t>(length, size_ - offset);
    std::copy_n(data_ + offset, count, buffer);
    return count;
}

namespace {

// Joins both parts of the time, so that changes within one second can still be told apart: 5 s and
// 7 ns give 5000000007.
long long Nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

} // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
    // Asked first by path, so that a device or FIFO is not even opened (opening some devices
    // does something); asked again of the open file, which may not be what the path named then.
    struct stat byPath {};
    if (stat(path.c_str(), &byPath) != 0 || !S_ISREG(byPath.st_mode)) {
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if the path has become a FIFO since the
    // check above, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return nullptr;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size < 0) {
        close(fd);
        return nullptr;
    }
    // From here the object owns the descriptor and closes it in its destructor; the failure paths
    // above close it themselves.
    return std::unique_ptr<FileSource>(
        new FileSource(fd, static_cast<std::uint64_t>(opened.st_size), Nanoseconds(opened.st_mtim),
                       Nanoseconds(opened.st_ctim)));
}

FileSource::~FileSource() {
    close(fd_);
}

std::size_t FileSource::ReadAt(std::uint64_t offset, std::uint8_t* buffer,
                               std::size_t length) const {
    if (!buffered_) {
        return ReadDirect(offset, buffer, length);
    }
    if (length == 0) {
        return 0;
    }
    // True when the whole request lies in the block. An empty block holds nothing, which is how a
    // dropped block forces a new read.
    const auto held = [&] {
        return offset >= blockStart_ && offset - blockStart_ < block_.size() &&
               length <= block_.size() - (offset - blockStart_);
    };
    if (!held()) {
        // Blocks start at multiples of kBlockSize: offset 20000 gives start 16384. Twelve bytes
        // there end at 20012, inside the block, while 16 bytes at 32760 would end at 32776, past
        // 32768, and are read directly.
        const std::uint64_t start = offset / kBlockSize * kBlockSize;
        // A large read, one past the end or across blocks, and the first read of a file (often
        // the only one: a look at a header), go to the file as they are.
        if (length >= kBlockSize || offset >= size_ || offset + length > start + kBlockSize ||
            !readBefore_) {
            readBefore_ = true;
            return ReadDirect(offset, buffer, length);
        }
        // (Called from FreeType's C code: memory refused for the block is no error, the read goes
        // to the file as it is.)
        try {
            // The last block is shorter: a file of 40000 bytes leaves 7232 for the block at 32768.
            // The offset was checked against size_ above, so the subtraction cannot wrap.
            block_.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size_ - start)));
        } catch (const std::bad_alloc&) {
            // Dropping the old block keeps block_ and blockStart_ from describing different bytes.
            std::vector<std::uint8_t>().swap(block_);
            return ReadDirect(offset, buffer, length);
        }
        // Cut to what was really read, so that bytes the file did not deliver are never served
        // from the block.
        block_.resize(ReadDirect(start, block_.data(), block_.size()));
        blockStart_ = start;
        if (!held()) {
            // The file ended early: what there is of the read.
            if (offset - blockStart_ >= block_.size()) {
                return 0;
            }
            // Also reached when the request runs past the size at opening: in a file of 40000
            // bytes, 100 bytes at 39950 lie 7182 into a block of 7232, so 50 are copied.
            const std::size_t n = block_.size() - static_cast<std::size_t>(offset - blockStart_);
            std::memcpy(buffer, block_.data() + (offset - blockStart_), n);
            return n;
        }
    }
    std::memcpy(buffer, block_.data() + (offset - blockStart_), length);
    return length;
}

// Swapping with an empty vector gives the memory back, which clear() would not. Turning buffering
// on again also starts afresh, with the next read going directly to the file. shortRead_ is left
// alone, as it concerns the file and not the block.
void FileSource::Buffered(bool on) const {
    buffered_ = on;
    readBefore_ = false;
    std::vector<std::uint8_t>().swap(block_);
    blockStart_ = 0;
}

std::size_t FileSource::ReadDirect(std::uint64_t offset, std::uint8_t* buffer,
                                   std::size_t length) const {
    std::size_t done = 0;
    // pread may deliver less than asked, so the loop goes on until the request is filled, the file
    // ends or an error comes; an interrupted call is simply repeated.
    while (done < length) {
        const std::uint64_t at = offset + done;
        // off_t is signed, so a larger offset would turn negative in the cast.
        if (at > static_cast<std::uint64_t>(INT64_MAX)) {
            break;
        }
        const ssize_t got = pread(fd_, buffer + done, length - done, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    // Running past the known end is no fault: with size 100, 20 bytes asked at 90 yield 10 and
    // stop at 100. Stopping at 95 would set the mark.
    if (done < length && offset + done < size_) {
        shortRead_ = true; // the file ended before its size when opened, or could not be read
    }
    return done;
}

// The mark is never cleared, so after one short read this stays false for the life of the object.
// The open descriptor is asked, not the path.
bool FileSource::Unchanged() const {
    struct stat now {};
    return !shortRead_ && fstat(fd_, &now) == 0 &&
           static_cast<std::uint64_t>(now.st_size) == size_ &&
           Nanoseconds(now.st_mtim) == mtimeNs_ && Nanoseconds(now.st_ctim) == ctimeNs_;
}

// ---- sfnt structures ---------------------------------------------------------------------------

const char* Describe(Fault fault) {
    switch (fault) {
    case Fault::NotSfnt:
        return "not an sfnt font";
    case Fault::Absent:
        return "absent";
    case Fault::CutShort:
        return "cut short";
    }
    return "?";
}

// Tag puts its first character in the highest byte, as U32 does with the first byte read, so the
// two compare directly.
bool IsSfntMagic(std::uint32_t magic) {
    return magic == 0x00010000 || magic == Tag('O', 'T', 'T', 'O') ||
           magic == Tag('t', 'r', 'u', 'e') || magic == kTagCollection;
}

Read<std::vector<std::uint32_t>> FaceOffsets(const Source& source) {
    std::vector<std::uint8_t> header;
    if (!source.Read(0, 12, header)) {
        // Too short for any font: a source that starts as one is cut short.
        std::vector<std::uint8_t> magic;
        const bool startsAsSfnt =
            source.Read(0, 4, magic) && IsSfntMagic(BigEndian(magic).U32Or(0, 0));
        return Fail(startsAsSfnt ? Fault::CutShort : Fault::NotSfnt);
    }
    const BigEndian be(header);
    const std::uint32_t magic = be.U32Or(0, 0);
    if (!IsSfntMagic(magic)) {
        return Fail(Fault::NotSfnt);
    }
    if (magic != kTagCollection) {
        return std::vector<std::uint32_t>{0};
    }
    // The offsets that lie inside the source, up to the cap.
    const std::uint64_t fit = (source.Size() - 12) / 4;
    // The claimed count is cut to what fits: a source of 32 bytes has room for (32 - 12) / 4 = 5
    // offsets, whatever its header says. The offsets themselves are not checked here;
    // TableDirectory fails on one that points outside.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({be.U32Or(8, 0), fit, kMaxFacesPerCollection}));
    std::vector<std::uint8_t> table;
    if (!source.Read(12, 4 * count, table)) {
        return Fail(Fault::CutShort);
    }
    const BigEndian offsets(table);
    std::vector<std::uint32_t> faces(count);
    for (std::size_t i = 0; i < count; ++i) {
        faces[i] = offsets.U32Or(4 * i, 0);
    }
    return faces;
}

Read<std::uint32_t> FaceStart(const Source& source, int index) {
    Read<std::vector<std::uint32_t>> faces = FaceOffsets(source);
    if (!faces) {
        return Fail(faces.error());
    }
    // A collection with no offsets ends here too, as does an index at or beyond the cap on faces.
    if (index < 0 || static_cast<std::size_t>(index) >= faces->size()) {
        return Fail(Fault::Absent);
    }
    return (*faces)[static_cast<std::size_t>(index)];
}

Read<std::vector<TableRecord>> TableDirectory(const Source& source, std::uint32_t start) {
    std::vector<std::uint8_t> header;
    if (!source.Read(start, 12, header)) {
        return Fail(Fault::CutShort);
    }
    const std::size_t count = BigEndian(header).U16Or(4, 0);
    std::vector<std::uint8_t> entries;
    // The sum is made in 64 bits so that a start near 4 GiB cannot wrap to the front of the file.
    // The largest count, 65535, needs 1048560 bytes, which is below kMaxRead.
    if (!source.Read(std::uint64_t{start} + 12, 16 * count, entries)) {
        return Fail(Fault::CutShort);
    }
    const BigEndian be(entries);
    std::vector<TableRecord> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // An entry takes 16 bytes; the four at offset 4 are passed over. Offset and length are
        // stored as claimed, so they must be checked before use, as ReadTable does through
        // Source::Read.
        out[i].tag = be.U32Or(16 * i, 0);
        out[i].offset = be.U32Or(16 * i + 8, 0);
        out[i].length = be.U32Or(16 * i + 12, 0);
    }
    return out;
}

const TableRecord* FindTable(const std::vector<TableRecord>& directory, std::uint32_t tag) {
    const auto it = std::find_if(directory.begin(), directory.end(),
                                 [&](const TableRecord& table) { return table.tag == tag; });
    // Points into the caller's vector, so it is good only while that vector lives and is not
    // changed; TableOf returns a copy instead.
    return it != directory.end() ? &*it : nullptr;
}

Read<TableRecord> TableOf(const std::vector<TableRecord>& directory, std::uint32_t tag) {
    const TableRecord* table = FindTable(directory, tag);
    if (table == nullptr) {
        return Fail(Fault::Absent);
    }
    return *table;
}

Read<std::vector<std::uint8_t>> ReadTable(const Source& source, const TableRecord& table,
                                          std::size_t limit) {
    std::vector<std::uint8_t> out;
    // A table longer than `limit` yields its beginning without any sign of the cut: length 5000
    // with limit 1000 gives 1000 bytes.
    if (!source.Read(table.offset, std::min<std::size_t>(table.length, limit), out)) {
        return Fail(Fault::CutShort);
    }
    return out;
}

Read<std::vector<NameRecord>> NameRecords(const Source& source, const TableRecord& name,
                                          const std::vector<std::uint16_t>& nameIds) {
    std::vector<NameRecord> out;
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kRecord = 12;
    std::vector<std::uint8_t> header;
    if (name.length < kHeader || !source.Read(name.offset, kHeader, header)) {
        return Fail(Fault::CutShort);
    }
    const BigEndian head(header);
    // The records that lie inside the table and the source.
    const std::uint64_t inSource = source.Size() - name.offset; // Read above: offset <= size
    const std::uint64_t span = std::min<std::uint64_t>(name.length, inSource);
    // The header was read, so span is at least kHeader. A table of 100 bytes claiming 50 records
    // gives (100 - 6) / 12 = 7.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(head.U16Or(2, 0), (span - kHeader) / kRecord));
    const std::uint64_t storage = std::uint64_t{name.offset} + head.U16Or(4, 0);
    std::vector<std::uint8_t> array;
    if (!source.Read(std::uint64_t{name.offset} + kHeader, kRecord * count, array)) {
        return Fail(Fault::CutShort);
    }
    const BigEndian records(array);
    std::size_t text = 0;
    for (std::size_t i = 0; i < count && out.size() < kMaxNameRecords; ++i) {
        const std::size_t at = kRecord * i;
        NameRecord record;
        record.platformId = static_cast<std::uint16_t>(records.U16Or(at, 0));
        record.encodingId = static_cast<std::uint16_t>(records.U16Or(at + 2, 0));
        record.languageId = static_cast<std::uint16_t>(records.U16Or(at + 4, 0));
        record.nameId = static_cast<std::uint16_t>(records.U16Or(at + 6, 0));
        // Filtered before the text is read, so unwanted records cost no read and use up none of
        // the limits.
        if (!nameIds.empty() &&
            std::find(nameIds.begin(), nameIds.end(), record.nameId) == nameIds.end()) {
            continue;
        }
        const std::size_t length = records.U16Or(at + 8, 0);
        record.textOffset = storage + records.U16Or(at + 10, 0);
        // `text` never exceeds kMaxNameText, so the subtraction cannot wrap. A record that does
        // not fit is skipped, not the end of the search: after 16 texts of 65535 bytes, 16 bytes
        // are left, and a later text of 12 is still kept.
        if (length > kMaxNameText - text || !source.Read(record.textOffset, length, record.text)) {
            continue;
        }
        text += length;
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace standin::sfnt
