// The usability rule of a face read by hand (one FreeType cannot open), over crafted table
// directories: which faces the platform lists, and the revision, style bits, code pages and names
// read of them; and the OS/2 length rule over plain values.
#include "crafted_fonts.h"
#include "font_parts.h"
#include "sfnt_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
    const unsigned count = Get16(font, 4);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = 12 + 16 * std::size_t{i};
        if (Get32(font, at) == tag) {
            Set32(font, at + 8, offset);
            Set32(font, at + 12, length);
            return;
        }
    }
}

struct Case {
    const char* what;
    std::function<Bytes()> make;
    bool listed;
    FT_UShort selection = 0;
    std::uint32_t codePages = 0;
};

const Case kCases[] = {
    {"good", [] { return Font(Good()); }, true, 0x21, 0x00020001},
    {"no head", [] { return Font(With(kHead, {}, true)); }, false},
    {"head of length 0", [] { return Font(With(kHead, {})); }, false},
    {"head shorter than its structure",
     [] {
         Bytes head = Head();
         head.resize(53);
         return Font(With(kHead, head));
     },
     false},
    {"no hhea", [] { return Font(With(kHhea, {}, true)); }, false},
    {"hhea of length 0 (only FreeType refuses it)", [] { return Font(With(kHhea, {})); }, true,
     0x21, 0x00020001},
    {"no OS/2", [] { return Font(With(kOs2, {}, true)); }, false},
    {"OS/2 of length 0", [] { return Font(With(kOs2, {})); }, false},
    {"OS/2 version 0: no code pages", [] { return Font(With(kOs2, Os2(0, 78))); }, true, 0x21, 0},
    {"OS/2 too short for fsSelection", [] { return Font(With(kOs2, Os2(1, 60))); }, true, 0, 0},
    {"OS/2 past the end of the file",
     [] {
         Bytes font = Font(Good());
         SetEntry(font, kOs2, static_cast<std::uint32_t>(font.size()) - 40, 86);
         return font;
     },
     false},
    {"OS/2 offset that wraps past 2^32",
     [] {
         Bytes font = Font(Good());
         SetEntry(font, kOs2, 0xFFFFFFF0u, 0x20);
         return font;
     },
     false},
    {"no name", [] { return Font(With(kName, {}, true)); }, false},
    {"name without records", [] { return Font(With(kName, NameTable({}))); }, false},
    {"name record count 0xFFFF: the records that fit",
     [] {
         Bytes name = Names();
         Set16(name, 2, 0xFFFF);
         return Font(With(kName, name));
     },
     true, 0x21, 0x00020001},
    {"directory cut short",
     [] {
         Bytes font = Font(Good());
         font.resize(12 + 16 * 2);
         return font;
     },
     false},
    {"a second head entry: the first counts",
     [] {
         std::vector<Table> tables = With(kHead, {});
         tables.push_back({kHead, Head()});
         return Font(tables);
     },
     false},
};

TEST(FaceTables, UsabilityRuleOverCraftedDirectories) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const Bytes font = c.make();
        const standin::sfnt::MemorySource source(font.data(), font.size());
        standin::FaceFacts facts;
        ASSERT_EQ(standin::ReadFaceByHand(source, 0, facts), c.listed);
        if (!c.listed) {
            continue;
        }
        EXPECT_EQ(facts.revision, 0x00020000);
        EXPECT_EQ(facts.selection, c.selection);
        EXPECT_EQ(facts.codePages, c.codePages);
        ASSERT_EQ(facts.records.size(), 2u);
        EXPECT_EQ(facts.records[0].name_id, 1);
        ASSERT_EQ(facts.records[0].string_len, 2u);
        EXPECT_EQ(facts.records[0].string[1], 'M');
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
        EXPECT_EQ(standin::Os2FieldsInFile(source, os2), c.inside);
    }
    // An offset past the end of the file.
    const Bytes file(12, 0);
    const standin::sfnt::MemorySource source(file.data(), file.size());
    EXPECT_FALSE(standin::Os2FieldsInFile(source, standin::sfnt::TableRecord{kOs2, 20, 0}));
}

TEST(FaceTables, NamesAreReadForEachFaceOfACollection) {
    Bytes first = Font(Good());
    Bytes second = Font(With(kName, NameTable({{1, 0, 0, 1, "Second"}})));
    // A collection header, then the two fonts, each table offset moved by where the font starts.
    Bytes ttc;
    Put32(ttc, standin::sfnt::kTagCollection);
    Put32(ttc, 0x00010000);
    Put32(ttc, 2);
    const std::uint32_t start1 = 20;
    const std::uint32_t start2 = start1 + static_cast<std::uint32_t>(first.size());
    Put32(ttc, start1);
    Put32(ttc, start2);
    for (auto [font, start] : {std::pair{&first, start1}, std::pair{&second, start2}}) {
        const unsigned count = Get16(*font, 4);
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t at = 12 + 16 * std::size_t{i} + 8;
            Set32(*font, at, Get32(*font, at) + start);
        }
        ttc.insert(ttc.end(), font->begin(), font->end());
    }
    const standin::sfnt::MemorySource source(ttc.data(), ttc.size());
    standin::FaceFacts facts;
    ASSERT_TRUE(standin::ReadNames(source, 1, facts));
    ASSERT_EQ(facts.records.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(facts.records[0].string),
                          facts.records[0].string_len),
              "Second");
    ASSERT_TRUE(standin::ReadNames(source, 0, facts));
    EXPECT_EQ(facts.records.size(), 2u);
    EXPECT_FALSE(standin::ReadNames(source, 2, facts)); // no such face
    EXPECT_TRUE(facts.records.empty());
}

} // namespace
