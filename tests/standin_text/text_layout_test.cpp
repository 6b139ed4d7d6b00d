// The rules of a run's layout (text_layout.cpp), called directly over plain numbers and strings:
// the advance a glyph takes in a run and the order in which a run's characters are drawn.
#include "font/layout/text_layout.h"
#include "font/raster/font_scaler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace standin;

namespace {

// The pitch facts of a font of `upem` units with average width `average` units at `ppem`, as
// PitchOf scales them (the 16.16 scale of the font's metrics).
PitchFacts Pitch(bool monospaced, long long average, long long ppem, long long upem) {
    const FT_Fixed scale = UnitScale(ppem, upem);
    return PitchFacts{monospaced, ScaledBy(average, scale), ScaledBy(2 * average, scale)};
}

std::u16string Visual(const std::u16string& logical) {
    const std::vector<WCHAR> visual = VisualOrder(logical.data(), static_cast<int>(logical.size()));
    return std::u16string(visual.begin(), visual.end());
}

bool IcuLoaded() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    return text.find("libicuuc") != std::string::npos;
}

} // namespace

// Measured with fonts of known advances (a bar per glyph) at ems 9 to 33: a monospaced font's
// glyph whose advance rounds as twice the average width does takes exactly twice the rounded
// average; its neighbours in pixels, and every glyph of a proportional font, keep their own.
TEST(TextLayout, FullWidthGlyphOfAMonospacedFontAdvancesTwiceTheAverageWidth) {
    struct Case {
        const char* what;
        PitchFacts pitch;
        int advance;
        int expected;
    };
    const Case cases[] = {
        // 1000 units at 15 ppem, average 500: 7.4997 rounds to 7, the double width to 15.
        {"full width at 15", Pitch(true, 500, 15, 1000), 15, 14},
        {"975 units at 15 (14.6)", Pitch(true, 500, 15, 1000), 15, 14},
        {"1050 units at 15 (15.75)", Pitch(true, 500, 15, 1000), 16, 16},
        {"one pixel narrower stays", Pitch(true, 500, 15, 1000), 14, 14},
        {"proportional font", Pitch(false, 500, 15, 1000), 15, 15},
        // At 20 ppem the double width is twice the average: nothing moves.
        {"full width at 20", Pitch(true, 500, 20, 1000), 20, 20},
        {"1025 units at 20 (20.5)", Pitch(true, 500, 20, 1000), 21, 21},
        // 9 ppem: 4.5 rounds up to 5, the double width is 9.
        {"full width at 9", Pitch(true, 500, 9, 1000), 9, 10},
        // Average 600 at 9 ppem: 5.4 is 5, 10.8 is 11; 1227 units (11) become 10, 1000 (9) stay.
        {"1227 units, average 600", Pitch(true, 600, 9, 1000), 11, 10},
        {"1000 units, average 600", Pitch(true, 600, 9, 1000), 9, 9},
        // IPAGothic at height 16 (15 ppem, 2048 units, average 1024): 7.5 is 8, 15 becomes 16.
        {"IPAGothic at 15 ppem", Pitch(true, 1024, 15, 2048), 15, 16},
        {"no average width", PitchFacts{true, 0, 0}, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunAdvance(c.advance, c.pitch), c.expected);
    }
}

// Measured with lines of Hebrew, Latin, digits and brackets in DejaVu Sans, Liberation Sans,
// VL PGothic and TW-Sung: the reference reorders a horizontal run by the bidirectional algorithm
// in a left-to-right paragraph, and mirrors brackets of right-to-left levels.
TEST(TextLayout, RunIsDrawnInBidirectionalOrderOfALeftToRightParagraph) {
    struct Case {
        const char16_t* logical;
        const char16_t* visual;
    };
    const Case cases[] = {
        {u"abc (def)", u"abc (def)"},
        {u"\u05D0\u05D1\u05D2", u"\u05D2\u05D1\u05D0"},
        // A paragraph whose first strong character is right to left stays left to right: the
        // full stop after the last Hebrew letter stays on the right.
        {u"\u05D0.", u"\u05D0."},
        {u"\u05D0\u05D1 123", u"123 \u05D1\u05D0"},
        {u"abc \u05D0\u05D1 def", u"abc \u05D1\u05D0 def"},
        // Brackets inside a right-to-left run are mirrored, not only moved.
        {u"\u05D0(\u05D1)\u05D2", u"\u05D2(\u05D1)\u05D0"},
        {u"\u05D0[\u05D1]", u"[\u05D1]\u05D0"},
        // A right-to-left character beyond the first plane (Phoenician) keeps its surrogate pair
        // in order.
        {u"\u05D0\U00010900", u"\U00010900\u05D0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.logical, c.logical + std::char_traits<char16_t>::length(c.logical)));
        EXPECT_EQ(Visual(c.logical), std::u16string(c.visual));
    }
}

// ICU is loaded only by a run that holds a right-to-left character, so that a program drawing
// other text (the check) never pays for it. Each test runs in a process of its own.
TEST(TextLayout, OnlyARightToLeftRunLoadsTheBidirectionalAlgorithm) {
    ASSERT_FALSE(IcuLoaded()) << "loaded before any run";
    EXPECT_EQ(Visual(u"left to right \u3042\u4E00 123"), u"left to right \u3042\u4E00 123");
    EXPECT_FALSE(IcuLoaded());
    EXPECT_EQ(Visual(u"\u05E9\u05DC"), u"\u05DC\u05E9");
    EXPECT_TRUE(IcuLoaded());
}
