// The stand-in's table of characters that stand upright in vertical text, generated from ICU at
// build time, against ICU's own answer: for every code point, for values beyond the code points,
// and for characters whose orientation is known, so that a table and an ICU that both answered
// nothing would not pass.
#include "vertical_orientation.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <iomanip>
#include <sstream>

namespace {

bool IcuSaysUpright(char32_t codePoint) {
    const int orientation =
        u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_VERTICAL_ORIENTATION);
    return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

std::string Hex(char32_t codePoint) {
    std::ostringstream text;
    text << "U+" << std::uppercase << std::hex << std::setw(4) << std::setfill('0')
         << static_cast<std::uint32_t>(codePoint);
    return text.str();
}

TEST(VerticalOrientation, TableAnswersAsIcuForEveryCodePointAndBeyond) {
    int differences = 0;
    int upright = 0;
    std::ostringstream first;
    auto compare = [&](char32_t c) {
        const bool table = standin::StandsUpright(c);
        upright += table ? 1 : 0;
        if (table != IcuSaysUpright(c) && ++differences <= 10) {
            first << " " << Hex(c) << (table ? " (table: upright)" : " (table: not upright)");
        }
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        compare(c);
    }
    for (char32_t c : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
        compare(c);
    }
    EXPECT_EQ(differences, 0) << "first differences:" << first.str();
    EXPECT_GT(upright, 0);
}

struct Known {
    char32_t codePoint;
    bool upright;
};

// One character of each orientation class, and the ends of the code space.
TEST(VerticalOrientation, KnownCharacters) {
    const Known cases[] = {
        {0x0000, false},   // control, R
        {0x0041, false},   // LATIN CAPITAL LETTER A, R
        {0x00A7, true},    // SECTION SIGN, U
        {0x3001, true},    // IDEOGRAPHIC COMMA, Tu
        {0x3041, true},    // HIRAGANA LETTER SMALL A, Tu
        {0x304B, true},    // HIRAGANA LETTER KA, U
        {0x30FC, false},   // KATAKANA-HIRAGANA PROLONGED SOUND MARK, Tr
        {0x4E00, true},    // CJK UNIFIED IDEOGRAPH-4E00, U
        {0xAC00, true},    // HANGUL SYLLABLE GA, U
        {0xFF08, false},   // FULLWIDTH LEFT PARENTHESIS, Tr
        {0xFF21, true},    // FULLWIDTH LATIN CAPITAL LETTER A, U
        {0x20000, true},   // CJK UNIFIED IDEOGRAPH-20000, U
        {0x10FFFF, false}, // noncharacter, R
        {0x110000, false}, // not a code point
    };
    for (const Known& c : cases) {
        EXPECT_EQ(standin::StandsUpright(c.codePoint), c.upright) << Hex(c.codePoint);
    }
}

} // namespace
