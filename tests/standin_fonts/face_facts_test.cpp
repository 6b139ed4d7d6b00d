// The facts of a face FreeType opens, over copies of the test font with one thing broken: each
// refusal names its own cause, and a face that is listed has its facts.
#include "crafted_fonts.h"
#include "font/face/face_facts.h"
#include "font/face/face_tables.h"
#include "font/raster/font_scaler.h"
#include "font/raster/font_stream.h"
#include "sfnt/sfnt_reader.h"

#include FT_GASP_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace morv_test;
using standin::FontFault;
using standin::sfnt::Tag;

Bytes TestFont() {
    std::ifstream in(MORV_TEST_FONT, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::uint32_t kOs2 = Tag('O', 'S', '/', '2');
const std::uint32_t kName = Tag('n', 'a', 'm', 'e');
const std::uint32_t kVmtx = Tag('v', 'm', 't', 'x');

// Damaged copies of the test font, each written to a file of its own, opened through FreeType.
class DamagedCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(intact_.size(), 1000u);
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_TRUE(library_);
    }
    // The intact font with `damage` done to it, in a new file; `font` is left holding it.
    std::string WriteCopy(const std::function<void(Bytes&)>& damage, Bytes& font) {
        font = intact_;
        damage(font);
        const std::string path = dir_.path() + "/" + std::to_string(files_++) + ".ttf";
        WriteFile(path, font);
        return path;
    }

    const Bytes intact_ = TestFont();
    const standin::FtLibrary library_ = standin::TheFreeType();

private:
    TempDir dir_;
    int files_ = 0;
};

struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    int index;
    std::optional<FontFault> fault; // none: the face is usable
};

// A copy of the test font damaged in one way, which FreeType still opens.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> damage;
};

const Case kCases[] = {
    {"intact", [](Bytes&) {}, 0, std::nullopt},
    {"not a font", [](Bytes& font) { font.assign(200, 'x'); }, 0, FontFault::NotOpened},
    {"no such face", [](Bytes&) {}, 1, FontFault::NotOpened},
    {"name table without records",
     [](Bytes& font) { Set16(font, Get32(font, EntryOf(font, kName) + 8) + 2, 0); }, 0,
     FontFault::NoNames},
    {"no OS/2", [](Bytes& font) { Set32(font, EntryOf(font, kOs2), Tag('O', 'S', '/', '3')); }, 0,
     FontFault::TableAbsent},
    // FreeType drops a directory entry of length 0 or one reaching past the end of the file, so
    // through it such a table reads as absent (the same tables read by hand: face_tables_test).
    {"OS/2 of length 0", [](Bytes& font) { Set32(font, EntryOf(font, kOs2) + 12, 0); }, 0,
     FontFault::TableAbsent},
    {"name past the end of the file",
     [](Bytes& font) {
         const std::size_t entry = EntryOf(font, kName);
         Set32(font, entry + 12, static_cast<std::uint32_t>(font.size()));
     },
     0, FontFault::TableAbsent},
    {"OS/2 fields past the end of the file (its directory length inside)",
     [](Bytes& font) {
         const std::size_t entry = EntryOf(font, kOs2);
         Set32(font, entry + 8, static_cast<std::uint32_t>(font.size() - 10));
         Set32(font, entry + 12, 10);
     },
     0, FontFault::Os2CutShort},
};

using FaceFacts = DamagedCopies;

TEST_F(FaceFacts, EachRefusalNamesItsCause) {
    ASSERT_NE(EntryOf(intact_, kOs2), 0u);
    ASSERT_NE(EntryOf(intact_, kName), 0u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes font;
        const std::string path = WriteCopy(c.damage, font);
        const standin::FaceRead<standin::FaceFacts> facts =
            standin::OpenFacts(library_, standin::FaceFile{path, c.index});
        if (!c.fault) {
            ASSERT_TRUE(facts.has_value()) << standin::Describe(facts.error());
            EXPECT_TRUE(facts->face);
            EXPECT_FALSE(facts->records.empty());
            EXPECT_NE(facts->codePages, 0u);
        } else {
            ASSERT_FALSE(facts.has_value());
            EXPECT_EQ(facts.error(), *c.fault) << standin::Describe(facts.error());
        }
    }
}

// The revision, style bits, code pages and line metrics of a face FreeType opens are read by the
// bounded reader as FreeType reads head, hhea and OS/2 (which the platform follows): the same as
// FreeType's own parsed tables and face, over copies damaged where the ways of reading part.
TEST_F(FaceFacts, StyleFactsAreReadAsFreeTypeReadsThem) {
    const std::size_t os2 = EntryOf(intact_, kOs2);
    const std::size_t head = EntryOf(intact_, Tag('h', 'e', 'a', 'd'));
    const std::size_t hhea = EntryOf(intact_, Tag('h', 'h', 'e', 'a'));
    const std::size_t post = EntryOf(intact_, Tag('p', 'o', 's', 't'));
    ASSERT_TRUE(os2 != 0 && head != 0 && hhea != 0 && post > os2);
    const auto os2At = [&](const Bytes& font) { return Get32(font, os2 + 8); };
    const Damage cases[] = {
        {"intact", [](Bytes&) {}},
        {"other values",
         [&](Bytes& font) {
             Set32(font, Get32(font, head + 8) + 4, 0x00018000);
             Set16(font, os2At(font) + 62, 0x21);
             Set32(font, os2At(font) + 78, 0x80000004);
         }},
        {"directory length short of the code pages",
         [&](Bytes& font) { Set32(font, os2 + 12, 70); }},
        {"hhea ascender and descender 0",
         [&](Bytes& font) {
             Set32(font, Get32(font, hhea + 8) + 4, 0);
             Set16(font, os2At(font) + 2, 0xFFF0); // an average width below 0
         }},
        {"hhea and typo ascenders and descenders 0",
         [&](Bytes& font) {
             Set32(font, Get32(font, hhea + 8) + 4, 0);
             Set32(font, os2At(font) + 68, 0);
         }},
        {"italic", [&](Bytes& font) { Set16(font, os2At(font) + 62, 0x01); }},
        {"oblique", [&](Bytes& font) { Set16(font, os2At(font) + 62, 0x200); }},
        {"italic by head alone", [&](Bytes& font) { Set16(font, Get32(font, head + 8) + 44, 2); }},
        {"version 0xFFFF, italic by head",
         [&](Bytes& font) {
             Set16(font, os2At(font), 0xFFFF);
             Set16(font, Get32(font, head + 8) + 44, 2);
         }},
        {"fixed pitch", [&](Bytes& font) { Set32(font, Get32(font, post + 8) + 12, 1); }},
        {"no post", [&](Bytes& font) { Set32(font, post, Tag('p', 'o', 's', 'u')); }},
        {"version 0", [&](Bytes& font) { Set16(font, os2At(font), 0); }},
        {"version 0xFFFF", [&](Bytes& font) { Set16(font, os2At(font), 0xFFFF); }},
        {"a second entry of the tag, over other bytes",
         [&](Bytes& font) {
             std::copy_n(font.begin() + static_cast<std::ptrdiff_t>(os2), 16,
                         font.begin() + static_cast<std::ptrdiff_t>(post));
             Set32(font, post + 8, Get32(font, EntryOf(font, kName) + 8));
         }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes font;
        const std::string path = WriteCopy(c.damage, font);
        const standin::FaceRead<standin::FaceFacts> facts =
            standin::OpenFacts(library_, standin::FaceFile{path, 0});
        ASSERT_TRUE(facts.has_value()) << standin::Describe(facts.error());
        FT_Face face = facts->face.get();
        const auto* theirHead =
            static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        const auto* theirOs2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        ASSERT_NE(theirHead, nullptr);
        const bool hasOs2 = theirOs2 != nullptr && theirOs2->version != 0xFFFF;
        EXPECT_EQ(facts->revision, theirHead->Font_Revision);
        EXPECT_EQ(facts->selection, hasOs2 ? theirOs2->fsSelection : 0);
        EXPECT_EQ(facts->codePages,
                  hasOs2 && theirOs2->version >= 1 ? theirOs2->ulCodePageRange1 : 0);
        const auto* theirHhea =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        ASSERT_NE(theirHhea, nullptr);
        const standin::FaceMetrics& lines = facts->faceMetrics;
        ASSERT_EQ(lines.hasOs2, hasOs2);
        struct Field {
            const char* name;
            long ours;
            long theirs;
        };
        std::vector<Field> fields = {
            {"units per em", lines.upem, face->units_per_EM},
            {"ascender", lines.ascender, face->ascender},
            {"descender", lines.descender, face->descender},
            {"max advance", lines.maxAdvance, face->max_advance_width},
            {"hhea ascender", lines.hheaAscender, theirHhea->Ascender},
            {"hhea descender", lines.hheaDescender, theirHhea->Descender},
            {"line gap", lines.lineGap, theirHhea->Line_Gap},
            {"italic", lines.italic, (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0},
            {"fixed pitch", lines.fixedPitch, FT_IS_FIXED_WIDTH(face) != 0},
        };
        if (hasOs2) {
            fields.insert(fields.end(),
                          {{"win ascent", lines.winAscent, theirOs2->usWinAscent},
                           {"win descent", lines.winDescent, theirOs2->usWinDescent},
                           {"typo ascender", lines.typoAscender, theirOs2->sTypoAscender},
                           {"typo descender", lines.typoDescender, theirOs2->sTypoDescender},
                           {"average width", lines.avgCharWidth, theirOs2->xAvgCharWidth},
                           {"weight class", lines.weightClass, theirOs2->usWeightClass},
                           {"first character", lines.firstChar, theirOs2->usFirstCharIndex},
                           {"last character", lines.lastChar, theirOs2->usLastCharIndex}});
        }
        for (const Field& field : fields) {
            EXPECT_EQ(field.ours, field.theirs) << field.name;
        }
    }
    // Read within the directory length instead, the short table has no code pages.
    Bytes font = intact_;
    Set32(font, os2 + 12, 70);
    const standin::sfnt::MemorySource source(font.data(), font.size());
    const auto within =
        standin::ReadStyleFacts(source, 0, standin::Os2Reading::WithinDirectoryLength);
    const auto asFreeType =
        standin::ReadStyleFacts(source, 0, standin::Os2Reading::AsFreeTypeOpens);
    ASSERT_TRUE(within.has_value());
    ASSERT_TRUE(asFreeType.has_value());
    EXPECT_EQ(within->codePages, 0u);
    EXPECT_EQ(asFreeType->codePages, Get32(intact_, Get32(intact_, os2 + 8) + 78));
    EXPECT_EQ(within->selection, asFreeType->selection);
}

// The table directory as FreeType keeps it for a face it opens, read by the bounded reader: for
// each table, present or absent and its length as FreeType's own lookup gives them, over copies
// whose entries lie in the ways FreeType sorts out.
TEST_F(DamagedCopies, TheDirectoryIsKeptAsFreeTypeKeepsIt) {
    const std::size_t vmtx = EntryOf(intact_, kVmtx);
    const std::size_t post = EntryOf(intact_, Tag('p', 'o', 's', 't'));
    ASSERT_TRUE(vmtx != 0 && post != 0);
    const auto pastTheEnd = [](Bytes& font, std::size_t entry, std::uint32_t inside,
                               std::uint32_t length) {
        Set32(font, entry + 8, static_cast<std::uint32_t>(font.size()) - inside);
        Set32(font, entry + 12, length);
    };
    const Damage cases[] = {
        {"intact", [](Bytes&) {}},
        {"length 0", [&](Bytes& font) { Set32(font, vmtx + 12, 0); }},
        {"wholly past the end", [&](Bytes& font) { pastTheEnd(font, vmtx, 0, 12); }},
        {"vmtx partly past the end", [&](Bytes& font) { pastTheEnd(font, vmtx, 10, 12); }},
        {"vmtx 3 bytes inside", [&](Bytes& font) { pastTheEnd(font, vmtx, 3, 12); }},
        {"another table partly past the end",
         [&](Bytes& font) { pastTheEnd(font, EntryOf(font, kName), 10, 12); }},
        {"a second entry after one past the end",
         [&](Bytes& font) {
             std::copy_n(font.begin() + static_cast<std::ptrdiff_t>(vmtx), 16,
                         font.begin() + static_cast<std::ptrdiff_t>(post));
             pastTheEnd(font, vmtx, 0, 12);
         }},
    };
    const std::uint32_t tags[] = {kVmtx,
                                  kName,
                                  kOs2,
                                  Tag('h', 'm', 't', 'x'),
                                  Tag('V', 'D', 'M', 'X'),
                                  Tag('p', 'o', 's', 't')};
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes font;
        const std::string path = WriteCopy(c.damage, font);
        const standin::FtFace face = standin::OpenFace(library_, standin::FaceFile{path, 0});
        ASSERT_TRUE(face);
        const auto tables = standin::TablesOf(*standin::FileBehind(face.get()), 0);
        ASSERT_TRUE(tables.has_value());
        const standin::sfnt::MemorySource source(font.data(), font.size());
        const auto directory = standin::sfnt::TableDirectory(source, 0);
        ASSERT_TRUE(directory.has_value());
        for (const std::uint32_t tag : tags) {
            SCOPED_TRACE(tag);
            FT_ULong theirs = 0;
            const bool present = FT_Load_Sfnt_Table(face.get(), tag, 0, nullptr, &theirs) == 0;
            const auto ours = standin::TableAsFreeTypeOpens(*directory, tag, font.size());
            ASSERT_EQ(ours.has_value(), present);
            EXPECT_EQ(standin::TableLength(*tables, tag), present ? theirs : 0);
            if (present) {
                EXPECT_EQ(ours->length, theirs);
            }
        }
    }
}

// The gasp table of a face FreeType opens, read by the bounded reader as FreeType reads it: at each
// size, whether there are flags and whether they ask for grey, as FreeType's own lookup gives them.
TEST_F(DamagedCopies, GaspIsReadAsFreeTypeReadsIt) {
    const std::size_t post = EntryOf(intact_, Tag('p', 'o', 's', 't'));
    ASSERT_NE(post, 0u);
    // The post table's place holds a gasp table of the version and ranges (maxPPEM, flags), with
    // `count` ranges claimed when not 0.
    struct GaspCase {
        const char* what;
        unsigned version;
        std::vector<std::pair<unsigned, unsigned>> ranges;
        unsigned count;
    };
    const GaspCase cases[] = {
        {"version 0", 0, {{8, 2}, {16, 1}, {0xFFFF, 3}}, 0},
        {"version 1", 1, {{8, 0xF}, {16, 0}, {0xFFFF, 2}}, 0},
        {"version 2", 2, {{8, 0}, {0xFFFF, 0}}, 0},
        {"no range reaching the size", 1, {{8, 0}, {16, 2}}, 0},
        {"no ranges", 1, {}, 0},
        {"ranges past the table's length", 1, {{8, 0}, {0xFFFF, 2}}, 20},
        {"ranges past the end of the file", 1, {{8, 0}, {0xFFFF, 2}}, 2000},
    };
    for (const GaspCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes font;
        const std::string path = WriteCopy(
            [&](Bytes& copy) {
                const std::size_t at = Get32(copy, post + 8);
                Set32(copy, post, Tag('g', 'a', 's', 'p'));
                Set16(copy, at, c.version);
                Set16(copy, at + 2, c.count != 0 ? c.count : c.ranges.size());
                for (std::size_t i = 0; i < c.ranges.size(); ++i) {
                    Set16(copy, at + 4 + 4 * i, c.ranges[i].first);
                    Set16(copy, at + 6 + 4 * i, c.ranges[i].second);
                }
            },
            font);
        const standin::FaceRead<standin::FaceFacts> facts =
            standin::OpenFacts(library_, standin::FaceFile{path, 0});
        ASSERT_TRUE(facts.has_value()) << standin::Describe(facts.error());
        for (const unsigned ppem : {1u, 8u, 9u, 16u, 17u, 40u, 0xFFFFu}) {
            SCOPED_TRACE(ppem);
            const FT_Int theirs = FT_Get_Gasp(facts->face.get(), ppem);
            const std::optional<unsigned> ours = facts->faceMetrics.GaspFlags(ppem);
            ASSERT_EQ(ours.has_value(), theirs != FT_GASP_NO_TABLE);
            if (ours) {
                EXPECT_EQ((*ours & FT_GASP_DO_GRAY) != 0, (theirs & FT_GASP_DO_GRAY) != 0);
            }
        }
    }
}

// A table read through FreeType: the bytes inside the file, or whether the table is absent or
// has nothing to read. FreeType drops a directory entry of length 0 or one wholly past the end
// of the file, so such a table reads as absent; nothing is readable of a table whose bytes went
// with the file's end after the face was opened.
struct TableCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::uint32_t tag;
    bool cutAtTableAfterOpening;
    std::optional<FontFault> miss; // none: read, `bytes` long (0: its directory length)
    std::size_t bytes;
};

const TableCase kTableCases[] = {
    {"intact", [](Bytes&) {}, kVmtx, false, std::nullopt, 0},
    {"a table the font does not have", [](Bytes&) {}, Tag('V', 'D', 'M', 'X'), false,
     FontFault::NoSuchTable, 0},
    {"renamed", [](Bytes& font) { Set32(font, EntryOf(font, kVmtx), Tag('v', 'm', 't', 'y')); },
     kVmtx, false, FontFault::NoSuchTable, 0},
    {"of length 0", [](Bytes& font) { Set32(font, EntryOf(font, kVmtx) + 12, 0); }, kVmtx, false,
     FontFault::NoSuchTable, 0},
    {"wholly past the end of the file",
     [](Bytes& font) {
         const std::size_t entry = EntryOf(font, kVmtx);
         Set32(font, entry + 8, static_cast<std::uint32_t>(font.size() + 8));
         Set32(font, entry + 12, 12);
     },
     kVmtx, false, FontFault::NoSuchTable, 0},
    {"its last 4 bytes past the end of the file",
     [](Bytes& font) {
         const std::size_t entry = EntryOf(font, kVmtx);
         Set32(font, entry + 8, static_cast<std::uint32_t>(font.size() - 8));
         Set32(font, entry + 12, 12);
     },
     kVmtx, false, std::nullopt, 8},
    {"the file cut at the table after the face was opened", [](Bytes&) {}, kVmtx, true,
     FontFault::TableUnreadable, 0},
};

using ReadableTables = DamagedCopies;

TEST_F(ReadableTables, TellAbsentFromNothingReadable) {
    const std::size_t vmtx = EntryOf(intact_, kVmtx);
    ASSERT_NE(vmtx, 0u);
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.what);
        Bytes font;
        const std::string path = WriteCopy(c.damage, font);
        const standin::FtFace face = standin::OpenFace(library_, standin::FaceFile{path, 0});
        ASSERT_TRUE(face);
        if (c.cutAtTableAfterOpening) {
            font.resize(Get32(font, vmtx + 8));
            WriteFile(path, font);
        }
        const auto tables = standin::TablesOf(*standin::FileBehind(face.get()), 0);
        ASSERT_TRUE(tables.has_value());
        const auto table = standin::ReadableTable(*tables, c.tag);
        if (c.miss) {
            ASSERT_FALSE(table.has_value());
            EXPECT_EQ(table.error(), *c.miss) << standin::Describe(table.error());
        } else {
            ASSERT_TRUE(table.has_value()) << standin::Describe(table.error());
            EXPECT_EQ(table->size(), c.bytes != 0 ? c.bytes : Get32(intact_, vmtx + 12));
        }
    }
}

} // namespace

namespace {

// A table read up to a limit is its first bytes; one that claims more than the reader's cap on
// a read (a sparse file's gigabytes) costs the cap at most.
TEST_F(ReadableTables, StopAtTheLimitAndTheReadersCap) {
    const std::size_t vmtx = EntryOf(intact_, kVmtx);
    ASSERT_NE(vmtx, 0u);
    const std::uint32_t length = Get32(intact_, vmtx + 12);
    ASSERT_GT(length, 4u);
    Bytes font;
    const std::string path = WriteCopy([](Bytes&) {}, font);
    {
        const standin::FtFace face = standin::OpenFace(library_, standin::FaceFile{path, 0});
        ASSERT_TRUE(face);
        const auto tables = standin::TablesOf(*standin::FileBehind(face.get()), 0);
        ASSERT_TRUE(tables.has_value());
        const auto whole = standin::ReadableTable(*tables, kVmtx);
        const auto first = standin::ReadableTable(*tables, kVmtx, 4);
        ASSERT_TRUE(whole.has_value() && first.has_value());
        EXPECT_EQ(whole->size(), length);
        EXPECT_EQ(*first, Bytes(whole->begin(), whole->begin() + 4));
    }
    // vmtx claims 3.5 GB of a file extended by a hole to hold them.
    const std::uint32_t claimed = 3'500'000'000u;
    Set32(font, vmtx + 12, claimed);
    WriteFile(path, font);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(Get32(font, vmtx + 8)) + claimed), 0);
    const standin::FtFace face = standin::OpenFace(library_, standin::FaceFile{path, 0});
    ASSERT_TRUE(face);
    const auto tables = standin::TablesOf(*standin::FileBehind(face.get()), 0);
    ASSERT_TRUE(tables.has_value());
    const auto capped = standin::ReadableTable(*tables, kVmtx);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->size(), standin::sfnt::kMaxRead);
    const auto start = font.begin() + Get32(font, vmtx + 8);
    EXPECT_EQ(Bytes(capped->begin(), capped->begin() + length), Bytes(start, start + length));
}

} // namespace
