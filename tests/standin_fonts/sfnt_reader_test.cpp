// The bounded sfnt reader on crafted bytes (table directories, collections, name tables that lie
// about their sizes) and on files that are not what their names say.
#include "crafted_fonts.h"
#include "sfnt/sfnt_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace standin::sfnt;
using namespace morv_test;

// The same tags are handed to Font() when a font is built and to FindTable() when its entry is
// looked up, so a test finds exactly the table it put in.
const std::uint32_t kName = Tag('n', 'a', 'm', 'e');
const std::uint32_t kHead = Tag('h', 'e', 'a', 'd');

// Fields are platform, encoding, language, name id and text. The second text is the UTF-16BE form
// of "Fu"; it needs the explicit length 4, because a std::string made from the bare literal would
// stop at its leading zero byte and be empty.
Bytes TwoNames() {
    return NameTable({{1, 0, 0, 1, "Fam"}, {3, 1, 0x409, 4, std::string("\0F\0u", 4)}});
}

// The name table's directory entry of a font built by Font().
TableRecord NameEntry(const Bytes& font) {
    const MemorySource source(font.data(), font.size());
    const Read<std::vector<TableRecord>> directory = TableDirectory(source, 0);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // TableRecord cannot do. On failure the caller gets an empty record instead.
    EXPECT_TRUE(directory.has_value());
    const TableRecord* name = directory ? FindTable(*directory, kName) : nullptr;
    // The record is returned by value because the pointer leads into the local directory, which is
    // gone once the function returns.
    return name != nullptr ? *name : TableRecord{};
}

// Copies each text byte for byte without decoding it, so UTF-16 names keep their zero bytes and
// the expected strings must spell them out.
std::vector<std::string> Texts(const std::vector<NameRecord>& records) {
    std::vector<std::string> texts;
    for (const NameRecord& record : records) {
        texts.emplace_back(record.text.begin(), record.text.end());
    }
    return texts;
}

TEST(BigEndianView, EveryReadIsBoundsChecked) {
    const Bytes bytes = {0x12, 0x34, 0xFF, 0xFE, 0x00};
    const BigEndian be(bytes);
    unsigned u = 0;
    int s = 0;
    std::uint32_t u32 = 0;
    EXPECT_TRUE(be.U16(0, u));
    EXPECT_EQ(u, 0x1234u);
    EXPECT_TRUE(be.S16(2, s));
    // 0xFFFE is 65534 unsigned; as a signed 16-bit value it is 65534 - 65536 = -2.
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(be.U32(1, u32));
    EXPECT_EQ(u32, 0x34FFFE00u);
    EXPECT_FALSE(be.U32(2, u32)); // one byte short
    EXPECT_FALSE(be.U16(4, u));
    EXPECT_TRUE(be.U8(4, u));
    EXPECT_FALSE(be.U8(5, u));
    // SIZE_MAX + 2 wraps to 1, so a check written as index + width <= size would let this read
    // through. The next line wraps to 2 in the same way.
    EXPECT_FALSE(be.U16(SIZE_MAX, u)); // an index that would wrap
    EXPECT_FALSE(be.U32(SIZE_MAX - 1, u32));
    // Offset 4 holds one byte where two are needed, so the fallback value comes back.
    EXPECT_EQ(be.U16Or(4, 7u), 7u);
    BigEndian sub;
    EXPECT_TRUE(be.Sub(1, 4, sub));
    // Offsets in a sub-view count from its own start: its bytes 0 and 1 are bytes 1 and 2 of the
    // parent.
    EXPECT_EQ(sub.U16Or(0, 0), 0x34FFu);
    EXPECT_FALSE(be.Sub(1, 5, sub));
    EXPECT_FALSE(be.Sub(SIZE_MAX, 2, sub));
    EXPECT_FALSE(BigEndian().U8(0, u));
}

TEST(SfntReader, ReadsTheDirectoryAndNamesOfAGoodFont) {
    const Bytes font = Font({{kHead, Bytes(54, 1)}, {kName, TwoNames()}});
    const MemorySource source(font.data(), font.size());
    EXPECT_EQ(*FaceOffsets(source), std::vector<std::uint32_t>{0});
    const Read<std::vector<TableRecord>> read = TableDirectory(source, 0);
    ASSERT_TRUE(read.has_value());
    const std::vector<TableRecord>& directory = *read;
    ASSERT_EQ(directory.size(), 2u);
    ASSERT_NE(FindTable(directory, kHead), nullptr);
    EXPECT_EQ(FindTable(directory, kHead)->length, 54u);
    EXPECT_TRUE(FindTable(directory, kHead)->InsideOf(font.size()));
    EXPECT_EQ(FindTable(directory, Tag('O', 'S', '/', '2')), nullptr);
    // The two lookups report a missing table differently: FindTable gives a null pointer, TableOf
    // the fault Absent.
    EXPECT_EQ(TableOf(directory, Tag('O', 'S', '/', '2')).error(), Fault::Absent);
    EXPECT_EQ(TableOf(directory, kHead)->length, 54u);
    // The last argument caps the bytes read: 10 of the table's 54 come back, and the shorter
    // result is not a fault.
    const Read<Bytes> head = ReadTable(source, *FindTable(directory, kHead), 10);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(*head, Bytes(10, 1));
    // An empty list of name ids means no filter, so both records come back in table order. The
    // list {4} further down keeps just the record with that id.
    Read<std::vector<NameRecord>> read2 = NameRecords(source, *FindTable(directory, kName), {});
    ASSERT_TRUE(read2.has_value());
    std::vector<NameRecord> records = std::move(*read2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].platformId, 3);
    EXPECT_EQ(records[1].encodingId, 1);
    EXPECT_EQ(records[1].languageId, 0x409);
    EXPECT_EQ(records[1].nameId, 4);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"Fam", std::string("\0F\0u", 4)}));
    read2 = NameRecords(source, *FindTable(directory, kName), {4});
    ASSERT_TRUE(read2.has_value());
    records = std::move(*read2);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nameId, 4);
}

// Each case is a font changed in one way; what the reader must make of it.
struct Crafted {
    const char* what;
    // Each case builds its own font, so a change made for one cannot leak into another. Lambdas
    // without captures convert to this plain function pointer.
    Bytes (*make)();
    bool directory;                 // TableDirectory succeeds
    bool nameInside;                // the name entry lies inside the file
    int nameRecords;                // records read (-1: NameRecords fails)
    // An empty list means the texts are not compared; it does not mean that no texts are expected.
    std::vector<std::string> texts; // their texts, when given
};

// The cases below patch this layout by offset. The header takes 12 bytes and the directory two
// entries of 16, head then name. The name entry starts at 28, with its table offset at 36 and its
// length at 40. The head table starts at 44 and its 54 bytes are padded to 56, so the name table
// starts at 100. Changing the tables or their order here moves those places.
Bytes GoodFont() {
    return Font({{kHead, Bytes(54, 1)}, {kName, TwoNames()}});
}

const Crafted kCrafted[] = {
    {"good", GoodFont, true, true, 2, {"Fam", std::string("\0F\0u", 4)}},
    {"directory cut short",
     [] {
         Bytes font = GoodFont();
         font.resize(12 + 16 + 8); // the second entry is cut
         return font;
     },
     false,
     false,
     -1,
     {}},
    {"header cut short",
     [] {
         Bytes font = GoodFont();
         font.resize(10);
         return font;
     },
     false,
     false,
     -1,
     {}},
    {"table count larger than the directory",
     [] {
         Bytes font = GoodFont();
         // The table count sits at offset 4. 65535 entries would need 12 + 65535 * 16 = 1048572
         // bytes, far more than the font has.
         Set16(font, 4, 0xFFFF);
         return font;
     },
     false,
     false,
     -1,
     {}},
    {"name table past the end of the file",
     [] {
         Bytes font = GoodFont();
         // The table starts at 100, so a length equal to the whole file runs 100 bytes past its
         // end. ReadTable refuses such a table, while NameRecords still returns the two records
         // whose bytes are present.
         Set32(font, 12 + 16 + 12, static_cast<std::uint32_t>(font.size())); // length
         return font;
     },
     true,
     false,
     2,
     {"Fam", std::string("\0F\0u", 4)}},
    {"name table offset that wraps past 2^32",
     [] {
         Bytes font = GoodFont();
         // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32-bit arithmetic would cut to 0x10, an end
         // that seems to lie inside the file. The sum has to be made in a wider type or avoided.
         Set32(font, 12 + 16 + 8, 0xFFFFFFF0u);
         Set32(font, 12 + 16 + 12, 0x20);
         return font;
     },
     true,
     false,
     -1,
     {}},
    {"name table shorter than its header",
     [] {
         Bytes font = GoodFont();
         // The name header is 6 bytes: format, record count and storage offset. With 5 the storage
         // offset is incomplete, so the read fails although the entry itself lies inside the file.
         Set32(font, 12 + 16 + 12, 5);
         return font;
     },
     true,
     true,
     -1,
     {}},
    {"record count 0xFFFF: the records that fit in the table are read",
     [] {
         Bytes font = GoodFont();
         const std::size_t name = 12 + 2 * 16 + 56; // after head (54, padded)
         // The count is at offset 2 of the name table. After two records of 12 bytes the table has
         // just 7 bytes of text left, too few for a third record.
         Set16(font, name + 2, 0xFFFF);
         return font;
     },
     true,
     true,
     2,
     {"Fam", std::string("\0F\0u", 4)}},
    {"string storage before the record array",
     [] {
         Bytes font = GoodFont();
         const std::size_t name = 12 + 2 * 16 + 56;
         // Storage offset 0: both strings now start at the table's header bytes.
         Set16(font, name + 4, 0);
         // The texts are then the bytes at offsets 0 to 2 and 3 to 6: the format and the count's
         // high byte, all zero, then the count's low byte 2, the storage offset 0 and the first
         // byte of the first record.
         return font;
     },
     true,
     true,
     2,
     {std::string("\0\0\0", 3), std::string("\x02\0\0\0", 4)}},
    {"string past the end of the file is left out",
     [] {
         Bytes font = GoodFont();
         const std::size_t name = 12 + 2 * 16 + 56;
         // The first record starts after the 6-byte header and keeps its string offset at byte 10.
         // A bad string costs just its own record; the second one is still read.
         Set16(font, name + 6 + 10, 0xFF00); // first record's string offset
         return font;
     },
     true,
     true,
     1,
     {std::string("\0F\0u", 4)}},
};

TEST(SfntReader, CraftedFontsAreReadWithinBounds) {
    for (const Crafted& c : kCrafted) {
        SCOPED_TRACE(c.what);
        const Bytes font = c.make();
        const MemorySource source(font.data(), font.size());
        const Read<std::vector<TableRecord>> directory = TableDirectory(source, 0);
        // Fatal, because the code below dereferences the directory. A mismatch ends the whole
        // test, so later cases do not run; the trace names the case that failed.
        ASSERT_EQ(directory.has_value(), c.directory);
        if (!c.directory) {
            EXPECT_EQ(directory.error(), Fault::CutShort);
            // Without a directory there is no name entry to look at, so the other expectations of
            // such a case are not compared.
            continue;
        }
        const TableRecord* name = FindTable(*directory, kName);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->InsideOf(font.size()), c.nameInside);
        // SIZE_MAX as the cap asks for the whole table, so success here depends on the entry lying
        // inside the file.
        const Read<Bytes> whole = ReadTable(source, *name, SIZE_MAX);
        EXPECT_EQ(whole.has_value(), c.nameInside);
        if (!whole) {
            EXPECT_EQ(whole.error(), Fault::CutShort);
        }
        const Read<std::vector<NameRecord>> records = NameRecords(source, *name, {});
        EXPECT_EQ(records ? static_cast<int>(records->size()) : -1, c.nameRecords);
        if (!records) {
            EXPECT_EQ(records.error(), Fault::CutShort);
        }
        if (!c.texts.empty() && records) {
            EXPECT_EQ(Texts(*records), c.texts);
        }
    }
}

// A source without faces says why: it is no sfnt font, or one whose header is cut short.
TEST(SfntReader, OnlySfntFilesHaveFaces) {
    // The first four bytes decide between the faults. Twelve zero bytes are long enough for a
    // header but carry no known tag, while a known tag followed by too little is CutShort.
    const std::pair<Bytes, Fault> noFaces[] = {
        {Bytes{}, Fault::NotSfnt},
        {Bytes(12, 0), Fault::NotSfnt},
        {Bytes{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, Fault::NotSfnt},
        {Bytes{0, 1, 0, 0}, Fault::CutShort},
        {Bytes{'t', 't', 'c', 'f', 0, 1}, Fault::CutShort},
    };
    for (const auto& [bytes, fault] : noFaces) {
        SCOPED_TRACE(bytes.size());
        const MemorySource source(bytes.data(), bytes.size());
        const Read<std::vector<std::uint32_t>> faces = FaceOffsets(source);
        ASSERT_FALSE(faces.has_value());
        EXPECT_EQ(faces.error(), fault);
        // The fault of the file itself is passed on; it is not turned into Absent, which stands
        // for a face index that a readable file does not have.
        EXPECT_EQ(FaceStart(source, 0).error(), fault);
    }
    for (const char* magic : {"OTTO", "true"}) {
        Bytes bytes = GoodFont();
        // Copies the four tag characters over the font's first bytes, without the literal's
        // terminating zero. The rest of the font stays as it was.
        std::copy(magic, magic + 4, bytes.begin());
        const MemorySource source(bytes.data(), bytes.size());
        EXPECT_EQ(*FaceOffsets(source), std::vector<std::uint32_t>{0}) << magic;
        EXPECT_EQ(*FaceStart(source, 0), 0u);
        EXPECT_EQ(FaceStart(source, 1).error(), Fault::Absent); // no such face
        EXPECT_EQ(FaceStart(source, -1).error(), Fault::Absent);
    }
}

// The claimed count and the number of offsets written are separate, so a header can promise more
// faces than the bytes hold. The offsets rise by one from the given start, which lets a test tell
// which of them were kept.
Bytes Collection(std::uint32_t count, std::size_t offsetsWritten, std::uint32_t offset) {
    Bytes out;
    Put32(out, kTagCollection);
    Put32(out, 0x00010000);
    Put32(out, count);
    for (std::size_t i = 0; i < offsetsWritten; ++i) {
        Put32(out, offset + static_cast<std::uint32_t>(i));
    }
    return out;
}

TEST(SfntReader, CollectionsAreReadUpToTheCapAndTheFile) {
    {
        const Bytes ttc = Collection(3, 3, 100);
        const MemorySource source(ttc.data(), ttc.size());
        EXPECT_EQ(*FaceOffsets(source), (std::vector<std::uint32_t>{100, 101, 102}));
        EXPECT_EQ(*FaceStart(source, 2), 102u);
        EXPECT_EQ(FaceStart(source, 3).error(), Fault::Absent);
    }
    {
        // A count of 2^32 - 1 with five offsets in the file: the five.
        const Bytes ttc = Collection(0xFFFFFFFFu, 5, 7);
        const MemorySource source(ttc.data(), ttc.size());
        EXPECT_EQ(FaceOffsets(source)->size(), 5u);
    }
    {
        // More offsets in the file than the cap: the cap.
        const Bytes ttc = Collection(1000000, 10000, 7);
        const MemorySource source(ttc.data(), ttc.size());
        const std::vector<std::uint32_t> faces = *FaceOffsets(source);
        ASSERT_EQ(faces.size(), kMaxFacesPerCollection);
        // Offsets start at 7 and rise by one, so this last value shows that the first entries were
        // kept, in order and without gaps.
        EXPECT_EQ(faces.back(), 7 + kMaxFacesPerCollection - 1);
    }
    {
        // Offsets of faces that lie outside the file are listed; their directories do not read.
        const Bytes ttc = Collection(1, 1, 0xFFFFFFF8u);
        const MemorySource source(ttc.data(), ttc.size());
        ASSERT_EQ(*FaceOffsets(source), std::vector<std::uint32_t>{0xFFFFFFF8u});
        // A 12-byte header at 0xFFFFFFF8 ends at 0x100000004, which would wrap to 4 in 32 bits and
        // look like a place inside the file.
        EXPECT_EQ(TableDirectory(source, 0xFFFFFFF8u).error(), Fault::CutShort);
    }
}

TEST(SfntReader, NameTextIsCappedWhenRecordsShareOneLongString) {
    // 65535 records in a table big enough to hold them, each pointing at the same 65535 bytes.
    Bytes name;
    Put16(name, 0);
    Put16(name, 0xFFFF);
    Put16(name, 6); // storage at the record array: every string lies inside the table
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        // Platform, encoding, language, name id, string length, string offset. Uncapped, 65535
        // records of 65535 bytes would copy 4294836225 bytes out of a table of less than one
        // megabyte.
        for (const unsigned v : {1u, 0u, 0u, 1u, 0xFFFFu, 0u}) {
            Put16(name, v);
        }
    }
    // The records take 6 + 65535 * 12 = 786426 bytes and the padding adds 131072. The shared
    // string covers bytes 6 to 65540, well inside the table, so the cap on text is what limits the
    // result and not the table's end.
    name.resize(name.size() + 0x20000, 'x');
    const Bytes font = Font({{kName, name}});
    const MemorySource source(font.data(), font.size());
    const Read<std::vector<NameRecord>> read = NameRecords(source, NameEntry(font), {});
    ASSERT_TRUE(read.has_value());
    const std::vector<NameRecord>& records = *read;
    std::size_t text = 0;
    for (const NameRecord& record : records) {
        text += record.text.size();
    }
    EXPECT_LE(text, kMaxNameText);
    EXPECT_LE(records.size(), kMaxNameRecords);
    // The division rounds down: a record whose text would pass the cap is left out whole, not
    // shortened.
    EXPECT_EQ(records.size(), kMaxNameText / 0xFFFF); // as many as the text allows
}

TEST(SfntReader, ManyShortRecordsAreCappedInNumber) {
    // One-byte texts keep the total text small, so the limit on the number of records is the one
    // reached here.
    std::vector<Name> names(kMaxNameRecords + 100, Name{1, 0, 0, 1, "a"});
    const Bytes font = Font({{kName, NameTable(names)}});
    const MemorySource source(font.data(), font.size());
    const Read<std::vector<NameRecord>> records = NameRecords(source, NameEntry(font), {});
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->size(), kMaxNameRecords);
}

// ---- Files
// ---------------------------------------------------------------------------------------

TEST(FontFiles, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string font = dir.path() + "/good.ttf";
    WriteFile(font, GoodFont());
    // Opening a FIFO for reading normally waits until a writer appears. None does here, so a
    // blocking open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir.path() + "/pipe.ttf").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir.path() + "/dir.ttf").c_str(), 0700), 0);
    // The link's target is what counts: a link to a device is refused, while link.ttf, which leads
    // to a regular file, opens.
    ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/zero.ttf").c_str()), 0);
    ASSERT_EQ(symlink((dir.path() + "/none").c_str(), (dir.path() + "/dangling.ttf").c_str()), 0);
    ASSERT_EQ(symlink(font.c_str(), (dir.path() + "/link.ttf").c_str()), 0);

    for (const char* refused : {"pipe.ttf", "dir.ttf", "zero.ttf", "dangling.ttf", "missing.ttf"}) {
        EXPECT_EQ(FileSource::Open(dir.path() + "/" + refused), nullptr) << refused;
    }
    for (const char* opened : {"good.ttf", "link.ttf"}) {
        const std::unique_ptr<FileSource> file = FileSource::Open(dir.path() + "/" + opened);
        ASSERT_NE(file, nullptr) << opened;
        EXPECT_EQ(file->Size(), GoodFont().size());
        EXPECT_EQ(*FaceOffsets(*file), std::vector<std::uint32_t>{0});
        const Read<std::vector<TableRecord>> directory = TableDirectory(*file, 0);
        ASSERT_TRUE(directory.has_value());
        const Read<std::vector<NameRecord>> records =
            NameRecords(*file, *FindTable(*directory, kName), {});
        ASSERT_TRUE(records.has_value());
        EXPECT_EQ(records->size(), 2u);
        EXPECT_TRUE(file->Unchanged());
    }
}

TEST(FontFiles, AFileThatChangesWhileReadIsNoticed) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.path() + "/font.ttf";
    const Bytes font = GoodFont();

    // Truncated between reads: the later read fails and the file counts as changed.
    WriteFile(path, font);
    std::unique_ptr<FileSource> file = FileSource::Open(path);
    ASSERT_NE(file, nullptr);
    Read<std::vector<TableRecord>> directory = TableDirectory(*file, 0);
    ASSERT_TRUE(directory.has_value());
    // The directory was read before the cut and is still in memory. Its name entry points to
    // offset 100, past the 20 bytes left, so the next read finds nothing there.
    ASSERT_EQ(truncate(path.c_str(), 20), 0);
    EXPECT_EQ(NameRecords(*file, *FindTable(*directory, kName), {}).error(), Fault::CutShort);
    EXPECT_FALSE(file->Unchanged());

    // Rewritten in place at the same size: the reads succeed but the file counts as changed.
    WriteFile(path, font);
    file = FileSource::Open(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(TableDirectory(*file, 0).has_value());
    Bytes changed = font;
    // Flipping one bit of the last byte keeps the size the same, so the size alone cannot give the
    // change away.
    changed.back() ^= 1;
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // utimensat takes the access time first and the modification time second; just the second is
    // moved.
    timespec later[2] = {before.st_atim, before.st_mtim};
    later[1].tv_sec += 1; // a coarse clock must not hide the change
    WriteFile(path, changed);
    // This has to follow the write, which sets the modification time itself and would undo the one
    // given here.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_FALSE(file->Unchanged());

    // Removed while open: what is open still reads as one version.
    WriteFile(path, font);
    file = FileSource::Open(path);
    ASSERT_NE(file, nullptr);
    // On POSIX systems unlink removes the name; the contents stay readable through a descriptor
    // that is still open.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_TRUE(TableDirectory(*file, 0).has_value());
}

} // namespace
