// The usability rule of a face read by hand (one FreeType cannot open), over crafted table
// directories: which faces the platform lists, and the revision, style bits, code pages and names
// read of them; and the OS/2 length rule over plain values.
#include "crafted_fonts.h"
#include "font/face/face_facts.h"
#include "font/face/face_tables.h"
#include "sfnt/sfnt_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

namespace {

using namespace morv_test;
using standin::sfnt::Tag;

const std::uint32_t kHead = Tag('h', 'e', 'a', 'd');
const std::uint32_t kHhea = Tag('h', 'h', 'e', 'a');
const std::uint32_t kOs2 = Tag('O', 'S', '/', '2');
const std::uint32_t kName = Tag('n', 'a', 'm', 'e');

Bytes Head() {
    Bytes head(54, 0);
    Set32(head, 4, 0x00020000); // fontRevision 2.0
    return head;
}

Bytes Os2(unsigned version, std::size_t length) {
    Bytes os2(length, 0);
    Set16(os2, 0, version);
    if (length >= 64) {
        Set16(os2, 62, 0x21); // fsSelection: italic, bold
    }
    if (length >= 82) {
        Set32(os2, 78, 0x00020001); // code pages: Latin-1, JIS
    }
    return os2;
}

Bytes Names() {
    return NameTable({{3, 1, 0x409, 1, std::string("\0M", 2)}, {3, 1, 0x409, 4, "\0F"}});
}

std::vector<Table> Good() {
    return {{kHead, Head()}, {kHhea, Bytes(36, 0)}, {kOs2, Os2(1, 86)}, {kName, Names()}};
}

// The good face with one table replaced (empty data: the table's entry with length 0) or left
// out (`drop`).
std::vector<Table> With(std::uint32_t tag, Bytes data, bool drop = false) {
    std::vector<Table> tables;
    for (Table& table : Good()) {
        if (table.tag != tag) {
            tables.push_back(std::move(table));
        } else if (!drop) {
            tables.push_back({tag, data});
        }
    }
    return tables;
}

// The entry of the tag in the font's directory, for a case that makes it lie.
void SetEntry(Bytes& font, std::uint32_t tag, std::uint32_t offset, std::uint32_t length) {
    const std::size_t at = EntryOf(font, tag);
    ASSERT_NE(at, 0u);
    Set32(font, at + 8, offset);
    Set32(font, at + 12, length);
}

using standin::FontFault;

// A listed face's style bits and code pages, or the reason it is not listed.
struct Listed {
    FT_UShort selection = 0;
    std::uint32_t codePages = 0;
};
struct Case {
    const char* what;
    std::function<Bytes()> make;
    std::variant<Listed, FontFault> expected;
};

const Case kCases[] = {
    {"good", [] { return Font(Good()); }, Listed{0x21, 0x00020001}},
    {"no head", [] { return Font(With(kHead, {}, true)); }, FontFault::TableAbsent},
    {"head of length 0", [] { return Font(With(kHead, {})); }, FontFault::TableEmpty},
    {"head shorter than its structure",
     [] {
         Bytes head = Head();
         head.resize(53);
         return Font(With(kHead, head));
     },
     FontFault::HeadShort},
    {"no hhea", [] { return Font(With(kHhea, {}, true)); }, FontFault::TableAbsent},
    {"hhea of length 0 (only FreeType refuses it)", [] { return Font(With(kHhea, {})); },
     Listed{0x21, 0x00020001}},
    {"no OS/2", [] { return Font(With(kOs2, {}, true)); }, FontFault::TableAbsent},
    {"OS/2 of length 0", [] { return Font(With(kOs2, {})); }, FontFault::TableEmpty},
    {"OS/2 version 0: no code pages", [] { return Font(With(kOs2, Os2(0, 78))); }, Listed{0x21, 0}},
    {"OS/2 too short for fsSelection", [] { return Font(With(kOs2, Os2(1, 60))); }, Listed{0, 0}},
    {"OS/2 past the end of the file",
     [] {
         Bytes font = Font(Good());
         SetEntry(font, kOs2, static_cast<std::uint32_t>(font.size()) - 40, 86);
         return font;
     },
     FontFault::TableCutShort},
    {"OS/2 offset that wraps past 2^32",
     [] {
         Bytes font = Font(Good());
         SetEntry(font, kOs2, 0xFFFFFFF0u, 0x20);
         return font;
     },
     FontFault::TableCutShort},
    {"no name", [] { return Font(With(kName, {}, true)); }, FontFault::TableAbsent},
    {"name without records", [] { return Font(With(kName, NameTable({}))); }, FontFault::NoNames},
    {"name record count 0xFFFF: the records that fit",
     [] {
         Bytes name = Names();
         Set16(name, 2, 0xFFFF);
         return Font(With(kName, name));
     },
     Listed{0x21, 0x00020001}},
    {"directory cut short",
     [] {
         Bytes font = Font(Good());
         font.resize(12 + 16 * 2);
         return font;
     },
     FontFault::DirectoryCutShort},
    {"a second head entry: the first counts",
     [] {
         std::vector<Table> tables = With(kHead, {});
         tables.push_back({kHead, Head()});
         return Font(tables);
     },
     FontFault::TableEmpty},
};

TEST(FaceTables, UsabilityRuleOverCraftedDirectories) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Bytes font = c.make();
        const standin::sfnt::MemorySource source(font.data(), font.size());
        const standin::FaceRead<standin::FaceFacts> read =
            standin::ReadFaceByHand(source, 0, standin::FaceFile{"crafted.ttf", 0});
        if (const FontFault* fault = std::get_if<FontFault>(&c.expected)) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), *fault) << standin::Describe(read.error());
            continue;
        }
        ASSERT_TRUE(read.has_value()) << standin::Describe(read.error());
        const standin::FaceFacts& facts = *read;
        const Listed& listed = std::get<Listed>(c.expected);
        // A record read by hand says so, and names its file; FreeType opened nothing.
        EXPECT_TRUE(facts.readByHand);
        EXPECT_FALSE(facts.face);
        EXPECT_EQ(facts.file.path, "crafted.ttf");
        EXPECT_EQ(facts.revision, 0x00020000);
        EXPECT_EQ(facts.selection, listed.selection);
        EXPECT_EQ(facts.codePages, listed.codePages);
        ASSERT_EQ(facts.records.size(), 2u);
        EXPECT_EQ(facts.records[0].nameId, 1);
        ASSERT_EQ(facts.records[0].text.size(), 2u);
        EXPECT_EQ(facts.records[0].text[1], 'M');
    }
}

// The OS/2 length rule over plain values: the fields of the table's version, counted from the
// table's offset, must lie inside the file, whatever length the directory gives the table.
TEST(FaceTables, Os2FieldsOfTheVersionMustLieInsideTheFile) {
    struct Os2Case {
        unsigned version;
        std::size_t inFile;            // bytes of the file from the table's offset on
        std::uint32_t directoryLength; // what the directory says
        bool inside;
    };
    const Os2Case cases[] = {
        {0, 78, 78, true},   {0, 77, 78, false},   {1, 86, 86, true},   {1, 85, 86, false},
        {2, 96, 96, true},   {2, 95, 96, false},   {3, 96, 96, true},   {4, 96, 96, true},
        {4, 95, 96, false},  {5, 100, 100, true},  {5, 99, 100, false}, {6, 100, 100, true},
        {6, 99, 100, false}, {0xFFFF, 2, 2, true}, // asks for no fields
        {1, 86, 82, true},   // a directory length shorter than the fields does not count
        {1, 85, 200, false}, // nor a longer one reaching past the end
        {1, 1, 1, false},    // no version to read
    };
    for (const Os2Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.inFile) + " " +
                     std::to_string(c.directoryLength));
        const std::uint32_t offset = 12;
        Bytes file(offset + c.inFile, 0);
        if (c.inFile >= 2) {
            Set16(file, offset, c.version);
        }
        const standin::sfnt::MemorySource source(file.data(), file.size());
        const standin::sfnt::TableRecord os2{kOs2, offset, c.directoryLength};
        const standin::FaceRead<void> inside = standin::Os2FieldsInFile(source, os2);
        EXPECT_EQ(inside.has_value(), c.inside);
        if (!inside) {
            EXPECT_EQ(inside.error(), FontFault::Os2CutShort);
        }
    }
    // An offset past the end of the file.
    const Bytes file(12, 0);
    const standin::sfnt::MemorySource source(file.data(), file.size());
    EXPECT_FALSE(
        standin::Os2FieldsInFile(source, standin::sfnt::TableRecord{kOs2, 20, 0}).has_value());
}

TEST(FaceTables, NamesAreReadForEachFaceOfACollection) {
    const Bytes ttc =
        Collection({Font(Good()), Font(With(kName, NameTable({{1, 0, 0, 1, "Second"}})))});
    const standin::sfnt::MemorySource source(ttc.data(), ttc.size());
    const auto second = standin::ReadNames(source, 1);
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(std::string((*second)[0].text.begin(), (*second)[0].text.end()), "Second");
    const auto first = standin::ReadNames(source, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 2u);
    EXPECT_EQ(standin::ReadNames(source, 2).error(), FontFault::NoSuchFace);
}

} // namespace
