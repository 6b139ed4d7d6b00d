// The font path's pure rules over plain numbers and strings, where no font is needed: names, the
// size rule and the 16.16 scale, the distance between a face and a request, the order of files,
// one face per full name, the character set and script of the vertical form, and the grey tones.
// The numbers are the cases the rules were measured with (docs/rendering-rules.md) and their edges.
#include "font/face/catalogue/font_catalogue.h"
#include "font/face/catalogue/font_listing.h"
#include "font/face/face_choice.h"
#include "font/face/face_names.h"
#include "font/face/face_tables.h"
#include "font/form/font_vertical.h"
#include "font/raster/font_scaler.h"
#include "font/raster/grey_tone.h"
#include "font/size/font_size.h"

#include FT_TRUETYPE_IDS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace standin;

// The bytes of a name as a platform stores it: UTF-16BE on Windows and Unicode, one byte a
// character elsewhere.
std::vector<std::uint8_t> Encoded(std::uint16_t platform, const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t c : text) {
        if (platform == TT_PLATFORM_MICROSOFT || platform == TT_PLATFORM_APPLE_UNICODE) {
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    return bytes;
}

// A name record of the platform, with the encoding and language its fonts use.
NameRecord Named(std::uint16_t platform, std::uint16_t id, const std::u16string& text) {
    NameRecord record;
    record.platformId = platform;
    record.encodingId = platform == TT_PLATFORM_MICROSOFT ? TT_MS_ID_UNICODE_CS : 0;
    record.languageId = platform == TT_PLATFORM_MICROSOFT ? 0x409 : 0;
    record.nameId = id;
    record.text = Encoded(platform, text);
    return record;
}

NameRecord Win(std::uint16_t id, const std::u16string& text) {
    return Named(TT_PLATFORM_MICROSOFT, id, text);
}
NameRecord Mac(std::uint16_t id, const std::u16string& text) {
    return Named(TT_PLATFORM_MACINTOSH, id, text);
}

TEST(FontRules, NameTextEndsAtTheFirstNulInEveryEncoding) {
    struct Case {
        NameRecord record;
        std::u16string text;
    };
    std::vector<Case> cases = {
        {Win(1, u"Morv"), u"Morv"},
        {Win(1, std::u16string(u"Morv\0Extra", 10)), u"Morv"},
        {Mac(1, std::u16string(u"Morv\0Extra", 10)), u"Morv"},
        {Win(1, std::u16string(u"\0Morv", 5)), u""},
        {Win(1, u"\u00C9t\u00E9 \u304B"), u"\u00C9t\u00E9 \u304B"},
        {Mac(1, u"\u00C9t\u00E9"), u"\u00C9t\u00E9"}, // one byte a character, not decoded
    };
    // A UTF-16 record of odd length loses its last byte.
    NameRecord odd = Win(1, u"Morv");
    odd.text.push_back('X');
    cases.push_back({odd, u"Morv"});
    for (Case& c : cases) {
        EXPECT_EQ(NameText(c.record), c.text);
    }
}

TEST(FontRules, NamesMatchIgnoringCaseAndTheListedNamesLeadingSpacesOnly) {
    struct Case {
        std::u16string listed;
        std::u16string wanted;
        bool match;
    };
    const Case cases[] = {
        {u"Morvanteline", u"Morvanteline", true},
        {u"MORVANTELINE", u"morvanteline", true},
        {u"  Morvanteline", u"Morvanteline", true},
        {u"Morvanteline ", u"Morvanteline", false},
        {u"Morvanteline", u" Morvanteline", false},
        {u"Morv anteline", u"Morvanteline", false},
        {u"Morvanteline Regular", u"Morvanteline", false},
        {u"\u00C9T\u00C9", u"\u00E9t\u00E9", true}, // Latin-1 capitals fold
        {u"\u00D7", u"\u00F7", false},              // the multiplication sign is no capital
        {u"\u0410", u"\u0430", false},              // Cyrillic does not fold
        {u"", u"", false},
        {u"   ", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.listed.begin(), c.listed.end()));
        EXPECT_EQ(NamesMatch(c.listed, c.wanted), c.match);
    }
}

TEST(FontRules, ListedNamesTakeWindowsRecordsOverOtherPlatformsPerNameId) {
    struct Case {
        const char* what;
        std::vector<NameRecord> records;
        bool answers;       // to "Morv"
        bool hasFamily;     // listed under a family that is not empty
        std::u16string key; // full-name key
    };
    std::vector<Case> cases = {
        {"family", {Win(1, u"Morv")}, true, true, u""},
        {"full name", {Win(4, u"MORV")}, true, false, u"morv"},
        {"mac only", {Mac(1, u"Morv")}, true, true, u""},
        {"windows hides mac", {Win(1, u"Other"), Mac(1, u"Morv")}, false, true, u""},
        {"mac for the other id", {Win(1, u"Other"), Mac(4, u"Morv")}, true, true, u"morv"},
        {"typographic family", {Win(16, u"Morv"), Win(1, u"Other")}, false, true, u""},
        {"postscript name", {Win(6, u"Morv")}, false, false, u""},
        {"empty family",
         {Win(1, std::u16string(u"\0Morv", 5)), Win(4, u"Morv Bold")},
         false,
         false,
         u"morv bold"},
        {"first full name", {Win(4, u"Morv A"), Win(4, u"Morv B")}, false, false, u"morv a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnswersTo(c.records, u"morv"), c.answers);
        EXPECT_EQ(HasFamilyRecord(c.records), c.hasFamily);
        EXPECT_EQ(FullNameKey(c.records), c.key);
    }
}

TEST(FontRules, LooselyEqualIgnoresAsciiCaseAndEverySpace) {
    struct Case {
        const char* a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"Morvanteline", "morvanteline", true},
        {"Morv Anteline", "MorvAnteline", true},
        {" Morv ", "Morv", true},
        {"Morv", "  M o r v  ", true},
        {"Morv", "Morva", false},
        {"Morva", "Morv", false},
        {"", "   ", true},
        {"\xC9", "\xE9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(LooselyEqual(c.a, c.b), c.equal);
    }
}

TEST(FontRules, PpemIsTheLargestEmWhoseCellIsUnderHalfAPixelTaller) {
    struct Case {
        long long height;
        long long cell;
        long long upem;
        long long ppem;
    };
    const Case cases[] = {
        // Cells measured on the reference (docs/rendering-rules.md, Size).
        {16, 1270, 1000, 12}, // 12.6 does not round up
        {12, 1290, 1024, 9},         {16, 1290, 1024, 13},
        {30, 1220, 1000, 24}, // 25 would make a cell of exactly 30.5: too tall
        {106, 3408, 2816, 87},       {30, 1200, 1000, 25},  // a cell of exactly the height
        {30, 1000, 1000, 30},        {0, 1000, 1000, 16},   // 0: a 16-pixel cell
        {0, 2000, 1000, 8},          {-20, 1270, 1000, 20}, // negative: the em
        {1, 100000, 1000, 1},                               // at least 1
        {1000000, 1000, 1000, 2048}, {-1000000, 1000, 1000, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.cell) + "/" +
                     std::to_string(c.upem));
        EXPECT_EQ(PpemFor(RequestedHeight(c.height), c.cell, c.upem), c.ppem);
    }
}

TEST(FontRules, MetricsRoundAsTheSixteenSixteenScaleWasRounded) {
    struct Case {
        long long units;
        long long ppem;
        long long upem;
        int pixels;
    };
    const Case cases[] = {
        {900, 25, 1000, 22}, // 22.5: the scale rounded down
        {300, 25, 1000, 7},  // 7.5
        {900, 5, 1000, 5},   // 4.5: the scale rounded up
        {300, 5, 1000, 2},   // 1.5
        {900, 15, 1000, 13}, // 13.5
        {900, 35, 1000, 32}, // 31.5
        {1000, 30, 1000, 30}, {2048, 30, 2048, 30}, {-300, 30, 1000, -9}, {0, 30, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " at " + std::to_string(c.ppem) + "/" +
                     std::to_string(c.upem));
        EXPECT_EQ(ScaledBy(c.units, UnitScale(c.ppem, c.upem)), c.pixels);
    }
}

TEST(FontRules, DistanceCountsSlantOverBoldnessByFsSelectionAlone) {
    constexpr std::uint16_t kItalic = 1u << 0;
    constexpr std::uint16_t kBold = 1u << 5;
    constexpr std::uint16_t kOblique = 1u << 9; // does not count
    struct Case {
        std::uint16_t selection;
        BYTE italic;
        LONG weight;
        int distance;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 0, 400, 0},
        {0, 0, 500, 0}, // medium is not bold
        {0, 0, 501, 1},
        {kBold, 0, 0, 1},
        {kBold, 0, 700, 0},
        {kItalic, 0, 0, 2},
        {kItalic | kBold, 0, 0, 3},
        {kItalic | kBold, 1, 700, 0},
        {kOblique, 0, 0, 0},
        {kOblique, 1, 0, 2},
        {0, 1, 900, 3},
    };
    for (const Case& c : cases) {
        LOGFONTA lf{};
        lf.lfItalic = c.italic;
        lf.lfWeight = c.weight;
        SCOPED_TRACE(std::to_string(c.selection) + " " + std::to_string(c.italic) + " " +
                     std::to_string(c.weight));
        EXPECT_EQ(Distance(c.selection, lf), c.distance);
    }
}

TEST(FontRules, FilesSortByTheirNameThenPathThenFaceIndex) {
    struct Case {
        FaceFile a;
        FaceFile b;
        bool before;
    };
    const Case cases[] = {
        {{"/z/a.ttf", 0}, {"/a/b.ttf", 0}, true}, // the file name decides, not the folder
        {{"/a/b.ttf", 0}, {"/z/a.ttf", 0}, false},
        {{"/a/x.ttf", 0}, {"/b/x.ttf", 0}, true}, // same name: the path
        {{"/a/x.ttc", 0}, {"/a/x.ttc", 1}, true}, // same file: the face index
        {{"/a/x.ttc", 1}, {"/a/x.ttc", 1}, false},
        {{"/a/B.ttf", 0}, {"/a/a.ttf", 0}, true}, // byte order: capitals first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.path + " " + c.b.path);
        EXPECT_EQ(SortsBefore(c.a, c.b), c.before);
    }
}

TEST(FontRules, CharacterSetAndScriptFollowTheRequestThenTheCodePages) {
    const hb_tag_t latn = HB_TAG('l', 'a', 't', 'n');
    const hb_tag_t kana = HB_TAG('k', 'a', 'n', 'a');
    const hb_tag_t hani = HB_TAG('h', 'a', 'n', 'i');
    const hb_tag_t hang = HB_TAG('h', 'a', 'n', 'g');
    struct Case {
        BYTE requested;
        std::uint32_t pages;
        BYTE charSet;
        hb_tag_t script;
    };
    const Case cases[] = {
        {DEFAULT_CHARSET, kCodePageLatin1 | kCodePageJis, ANSI_CHARSET, latn},
        {DEFAULT_CHARSET, kCodePageJis | kCodePageGb2312, SHIFTJIS_CHARSET, kana},
        {DEFAULT_CHARSET, kCodePageGb2312 | kCodePageBig5, GB2312_CHARSET, hani},
        {DEFAULT_CHARSET, kCodePageBig5 | kCodePageWansung, CHINESEBIG5_CHARSET, hani},
        {DEFAULT_CHARSET, kCodePageJohab, HANGUL_CHARSET, hang},
        {DEFAULT_CHARSET, 0, ANSI_CHARSET, latn},
        {SHIFTJIS_CHARSET, kCodePageLatin1 | kCodePageJis, SHIFTJIS_CHARSET, kana},
        {SHIFTJIS_CHARSET, kCodePageLatin1, ANSI_CHARSET, latn}, // not supported: as DEFAULT
        {GB2312_CHARSET, kCodePageLatin1 | kCodePageGb2312, GB2312_CHARSET, hani},
        {CHINESEBIG5_CHARSET, kCodePageLatin1 | kCodePageBig5, CHINESEBIG5_CHARSET, hani},
        {HANGUL_CHARSET, kCodePageLatin1 | kCodePageWansung, HANGUL_CHARSET, hang},
        {ANSI_CHARSET, kCodePageJis, SHIFTJIS_CHARSET, kana},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " " + std::to_string(c.pages));
        const BYTE charSet = RealizedCharSet(c.requested, c.pages);
        EXPECT_EQ(charSet, c.charSet);
        EXPECT_EQ(VerticalScript(charSet), c.script);
    }
}

// Which code pages serve a requested character set, as a property rather than a copy of the
// mapping: every request is served by code pages of the contract; the five character sets the
// platform knows split those six code pages among them without overlap; any other request is
// served as ANSI; and a font holding just one code page is realised with the character set that
// the code page serves, asked for by that set or by DEFAULT_CHARSET.
TEST(FontRules, CodePagesServeEachCharacterSetOnceAndRealiseIt) {
    const std::uint32_t contract = kCodePageLatin1 | kCodePagesCjk;
    const BYTE known[] = {ANSI_CHARSET, SHIFTJIS_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET,
                          HANGUL_CHARSET};
    const auto isKnown = [&](int charSet) {
        return std::find(std::begin(known), std::end(known), charSet) != std::end(known);
    };
    std::uint32_t covered = 0;
    for (const BYTE charSet : known) {
        const std::uint32_t pages = CodePagesFor(charSet);
        EXPECT_EQ(pages & covered, 0u) << "a code page serves two character sets";
        covered |= pages;
    }
    EXPECT_EQ(covered, contract);
    for (int charSet = 0; charSet < 256; ++charSet) {
        SCOPED_TRACE(charSet);
        const std::uint32_t pages = CodePagesFor(static_cast<BYTE>(charSet));
        EXPECT_NE(pages, 0u);
        EXPECT_EQ(pages & ~contract, 0u);
        if (!isKnown(charSet)) {
            EXPECT_EQ(pages, CodePagesFor(ANSI_CHARSET));
        }
    }
    for (unsigned bit = 0; bit < 32; ++bit) {
        const std::uint32_t page = 1u << bit;
        if ((page & contract) == 0) {
            continue;
        }
        SCOPED_TRACE(bit);
        const auto served = std::find_if(std::begin(known), std::end(known), [&](BYTE charSet) {
            return (CodePagesFor(charSet) & page) != 0;
        });
        ASSERT_NE(served, std::end(known));
        EXPECT_EQ(RealizedCharSet(*served, page), *served);
        EXPECT_EQ(RealizedCharSet(DEFAULT_CHARSET, page), *served);
    }
}

// ---- Grey tones
// ----------------------------------------------------------------------------------

TEST(FontRules, CoverageBecomesSeventeenLevelsRoundedDown) {
    struct Case {
        unsigned coverage;
        unsigned level;
    };
    const Case cases[] = {{0, 0},   {15, 0},   {16, 1},   {30, 1},  {31, 2},
                          {128, 8}, {240, 15}, {241, 16}, {255, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(CoverageLevel(c.coverage), c.level) << c.coverage;
    }
}

// The tone of every level in both directions: black text over white darkens the pixel to the
// ramp's value counted from the top, white text over black lightens it to the ramp's value
// (0, 77, 104, 124, 140, 154, 167, 178, 189, 199, 208, 217, 225, 233, 240, 248, 255); levels 0
// and 1 leave the pixel alone, level 16 is the text.
TEST(FontRules, ToneRampAtEveryLevelBothWays) {
    struct Case {
        unsigned level;
        unsigned blackOnWhite;
        unsigned whiteOnBlack;
    };
    const Case cases[] = {
        {0, 255, 0},    {1, 255, 0},    {2, 240, 104},  {3, 233, 124},  {4, 225, 140},
        {5, 217, 154},  {6, 208, 167},  {7, 199, 178},  {8, 189, 189},  {9, 178, 199},
        {10, 167, 208}, {11, 154, 217}, {12, 140, 225}, {13, 124, 233}, {14, 104, 240},
        {15, 77, 248},  {16, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(ToneBlend(255, 0, c.level), c.blackOnWhite);
        EXPECT_EQ(ToneBlend(0, 255, c.level), c.whiteOnBlack);
    }
}

// Between other values the ramp bounds the tone by the text's value: the pixel keeps its share of
// the distance to the text, in either direction; a pixel already the text's value stays. The
// pairs are channels of rules.py's tone cases (grey on dark grey, the mixed channels and their
// reverse).
TEST(FontRules, ToneRampIsBoundedByTheTextsValue) {
    struct Case {
        unsigned under;
        unsigned text;
        unsigned tones[3]; // at levels 2, 8 and 15
    };
    const Case cases[] = {
        {64, 128, {90, 111, 126}}, {50, 200, {111, 161, 196}}, {200, 50, {190, 160, 94}},
        {240, 32, {226, 185, 94}}, {16, 224, {101, 171, 218}}, {96, 160, {122, 144, 158}},
        {90, 90, {90, 90, 90}},
    };
    const unsigned levels[] = {2, 8, 15};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::to_string(c.under) + " under " + std::to_string(c.text) + ", level " +
                         std::to_string(levels[i]));
            EXPECT_EQ(ToneBlend(c.under, c.text, levels[i]), c.tones[i]);
        }
    }
}

// ---- One face per full name
// ----------------------------------------------------------------------

// The faces kept of those that answer: one per full name (case folded), the higher revision
// unless the kept face is of the same file, else the file whose name sorts first.
TEST(FontRules, OneFacePerFullName) {
    struct Face {
        const char* path;
        int index;
        const char16_t* fullName;
        std::int32_t revision;
    };
    struct Case {
        const char* what;
        std::vector<Face> faces;
        std::vector<std::size_t> kept; // indices into faces, in the files' order
    };
    const std::vector<Case> cases = {
        {"distinct names all kept",
         {{"/f/b.ttf", 0, u"morv bold", 0x10000}, {"/f/a.ttf", 0, u"morv", 0x10000}},
         {1, 0}},
        {"same name: the first file",
         {{"/f/b.ttf", 0, u"morv", 0x10000}, {"/f/a.ttf", 0, u"morv", 0x10000}},
         {1}},
        {"same name: a higher revision from another file",
         {{"/f/a.ttf", 0, u"morv", 0x10000}, {"/f/b.ttf", 0, u"morv", 0x20000}},
         {1}},
        {"same name: a lower revision from a later file",
         {{"/f/a.ttf", 0, u"morv", 0x20000}, {"/f/b.ttf", 0, u"morv", 0x10000}},
         {0}},
        {"same name: a higher revision in the same collection does not replace",
         {{"/f/x.ttc", 1, u"morv", 0x20000}, {"/f/x.ttc", 0, u"morv", 0x10000}},
         {1}},
        {"same name: a collection's newer face replaces another file's",
         {{"/f/a.ttf", 0, u"morv", 0x10000},
          {"/f/x.ttc", 0, u"morv", 0x10000},
          {"/f/x.ttc", 1, u"morv", 0x20000}},
         {2}},
        {"faces without a full name count as one",
         {{"/f/b.ttf", 0, u"", 0x10000}, {"/f/a.ttf", 0, u"", 0x10000}},
         {1}},
        {"the file name sorts, not the folder",
         {{"/a/z.ttf", 0, u"morv", 0x10000}, {"/z/m.ttf", 0, u"morv", 0x10000}},
         {1}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NamedFace> faces;
        for (const Face& f : c.faces) {
            faces.push_back(NamedFace{FaceFile{f.path, f.index}, f.fullName, f.revision});
        }
        EXPECT_EQ(OnePerFullName(faces), c.kept);
    }
}

} // namespace
