// The stand-in's table of characters that the vertical-writing form turns, generated at build
// time: against its sources (the reference's turning as measured over the first plane,
// vertical_turns.txt, and ICU's Vertical_Orientation for what that does not list) for every code
// point and beyond, and the turning rule over characters of every class the measurement tells
// apart, so that a table and sources that both answered nothing would not pass.
#include "font/form/vertical_orientation.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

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

// The measured file's classes, code point by code point (true: turned).
std::map<char32_t, bool> Measured() {
    std::map<char32_t, bool> measured;
    std::ifstream in(MORV_VERTICAL_TURNS);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string cls;
        unsigned long first = 0;
        unsigned long last = 0;
        fields >> std::hex >> first >> last >> cls;
        for (unsigned long c = first; c <= last; ++c) {
            measured[static_cast<char32_t>(c)] = cls == "turned";
        }
    }
    return measured;
}

TEST(VerticalOrientation, TableAnswersAsTheMeasurementAndIcuForEveryCodePointAndBeyond) {
    const std::map<char32_t, bool> measured = Measured();
    // Every code point of the first plane is measured but U+0000 and the surrogates.
    ASSERT_EQ(measured.size(), 0x10000u - 1 - 0x800) << MORV_VERTICAL_TURNS;
    int differences = 0;
    int turned = 0;
    std::ostringstream first;
    auto compare = [&](char32_t c, bool expected) {
        const bool table = standin::TurnsInVerticalForm(c);
        turned += table ? 1 : 0;
        if (table != expected && ++differences <= 10) {
            first << " " << Hex(c) << (table ? " (table: turned)" : " (table: unturned)");
        }
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto found = measured.find(c);
        compare(c, found != measured.end() ? found->second : IcuSaysUpright(c));
    }
    for (char32_t c : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
        compare(c, false);
    }
    EXPECT_EQ(differences, 0) << "first differences:" << first.str();
    EXPECT_GT(turned, 0);
}

struct Known {
    char32_t codePoint;
    bool turned;
};

// The turning rule, a few characters of each class: where the reference follows Unicode's
// Vertical_Orientation (U and Tu turn, R and Tr do not) and where it departs from it (the
// departures all turn characters that are R).
TEST(VerticalOrientation, TurningRule) {
    const Known cases[] = {
        // Following Vertical_Orientation.
        {0x0000, false}, // control, R (not measured)
        {0x0041, false}, // LATIN CAPITAL LETTER A, R
        {0x00A7, true},  // SECTION SIGN, U
        {0x0378, false}, // unassigned in Greek, R
        {0x0627, false}, // ARABIC LETTER ALEF, R
        {0x0750, false}, // Arabic Supplement, R
        {0x0710, false}, // SYRIAC LETTER ALAPH, R
        {0x0915, false}, // DEVANAGARI LETTER KA, R
        {0x0995, false}, // BENGALI LETTER KA, R
        {0x0E81, false}, // LAO LETTER KO, R
        {0x05B0, false}, // HEBREW POINT SHEVA, R
        {0x05C8, false}, // unassigned in Hebrew, R
        {0x07A6, false}, // THAANA ABAFILI, R
        {0x0816, false}, // SAMARITAN MARK IN, R
        {0x200E, false}, // LEFT-TO-RIGHT MARK, R
        {0x3001, true},  // IDEOGRAPHIC COMMA, Tu
        {0x304B, true},  // HIRAGANA LETTER KA, U
        {0x30FC, false}, // KATAKANA-HIRAGANA PROLONGED SOUND MARK, Tr
        {0x4E00, true},  // CJK UNIFIED IDEOGRAPH-4E00, U
        {0xAC00, true},  // HANGUL SYLLABLE GA, U
        {0xFB50, false}, // ARABIC LETTER ALEF WASLA ISOLATED FORM, R
        {0xFF08, false}, // FULLWIDTH LEFT PARENTHESIS, Tr
        {0xFF21, true},  // FULLWIDTH LATIN CAPITAL LETTER A, U
        {0xFF71, false}, // HALFWIDTH KATAKANA LETTER A, R
        // Departing from it: R characters the reference turns.
        {0x05D0, true}, // HEBREW LETTER ALEF
        {0x05BE, true}, // HEBREW PUNCTUATION MAQAF
        {0xFB1D, true}, // HEBREW LETTER YOD WITH HIRIQ
        {0x061C, true}, // ARABIC LETTER MARK
        {0x070F, true}, // SYRIAC ABBREVIATION MARK
        {0x0780, true}, // THAANA LETTER HAA
        {0x07C0, true}, // NKO DIGIT ZERO
        {0x0800, true}, // SAMARITAN LETTER ALAF
        {0x0840, true}, // MANDAIC LETTER HALQA
        {0x0860, true}, // SYRIAC LETTER MALAYALAM NGA (Syriac Supplement)
        {0x0870, true}, // ARABIC LETTER ALEF WITH ATTACHED FATHA (Arabic Extended-B)
        {0x08A0, true}, // ARABIC LETTER BEH WITH SMALL V BELOW (Arabic Extended-A)
        {0x0D9A, true}, // SINHALA LETTER ALPAPRAANA KAYANNA
        {0x0E01, true}, // THAI CHARACTER KO KAI
        {0x0E3F, true}, // THAI CURRENCY SYMBOL BAHT
        {0x0F40, true}, // TIBETAN LETTER KA
        {0x0FD5, true}, // RIGHT-FACING SVASTI SIGN (Tibetan)
        {0x200F, true}, // RIGHT-TO-LEFT MARK
        {0x202E, true}, // RIGHT-TO-LEFT OVERRIDE
        {0xA840, true}, // PHAGS-PA LETTER KA
        {0xA882, true}, // SAURASHTRA LETTER A
        // ... and unassigned code points in some blocks, though not in others (above).
        {0x0984, true}, // Bengali
        {0x0BFB, true}, // Tamil
        {0x0D0D, true}, // Malayalam
        {0x0D80, true}, // Sinhala
        {0x0E3B, true}, // Thai
        {0x0E83, true}, // Lao
        {0x1CFB, true}, // Vedic Extensions
        // Beyond the first plane, not measured: Vertical_Orientation.
        {0x10900, false},  // PHOENICIAN LETTER ALF, R
        {0x1F600, true},   // GRINNING FACE, U
        {0x20000, true},   // CJK UNIFIED IDEOGRAPH-20000, U
        {0x10FFFF, false}, // noncharacter, R
        {0x110000, false}, // not a code point
    };
    for (const Known& c : cases) {
        EXPECT_EQ(standin::TurnsInVerticalForm(c.codePoint), c.turned) << Hex(c.codePoint);
    }
}

} // namespace
