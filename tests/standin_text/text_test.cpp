// Tests of the stand-in's text operations: font sizes, horizontal drawing at the cell position,
// the background modes, antialiasing, the vertical-writing form and font fallback.
//
// The fonts come from make_test_fonts.py and are the only ones fontconfig sees: main() points
// FONTCONFIG_FILE at a configuration naming just their folder before anything uses fontconfig.
// Their outlines lie on the pixel grid at 30 pixels per em, so drawn pixels are exactly black
// or white and whole pixel sets can be compared.
#include "check_canvas.h"
#include "font_config_scope.h"
#include "platform.h"
#include "standin_fault.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// ---- The test fonts' shapes, as make_test_fonts.py draws them ---------------------------------

struct Rect {
    int x0, y0, x1, y1; // pixels; x from the glyph origin, y up from the baseline
};
using Shape = std::vector<Rect>;

const Shape kShapeA = {{2, -3, 4, 18}, {5, 15, 12, 18}, {7, 8, 10, 11}, {13, 2, 14, 4}};
const Shape kShapeB = {{1, 1, 9, 3}, {1, 5, 3, 16}, {6, 10, 8, 12}};
const Shape kShapeCut = {{1, 20, 5, 27}, {7, -9, 9, -2}};
const Shape kShapeWide = {{10, 0, 20, 4}};
const Shape kShapeKana = {{3, 3, 6, 20}, {8, 3, 20, 6}};
const Shape kShapeLatn = {{3, 3, 20, 6}, {15, 9, 18, 20}};
const Shape kShapeDash = {{2, 10, 26, 13}, {22, 15, 24, 17}};
const Shape kShapeDashVrt2 = {{4, 4, 7, 24}, {10, 4, 12, 6}};

// Every test font at height 30 has a 30-pixel em, ascent 24 and descent 6.
constexpr int kAscent = 24;
constexpr int kDescent = 6;

using Pixels = std::set<std::pair<int, int>>;

enum class Form { Horizontal, Turned };

// Where a shape's pixels land when drawn with its cell's top-left corner at (cx, cy).
// Horizontal: origin on the baseline at (cx, cy + ascent), rows outside the cell cut off.
// Turned: the horizontal drawing turned a quarter turn counter-clockwise about the centre of the
// 30 x 30 cell, (x, y) -> (y, 29 - x), then moved by (dx, dy).
void AddShape(Pixels& out, const Shape& shape, Form form, int cx, int cy, int dx = 0, int dy = 0) {
    for (const Rect& r : shape) {
        for (int y = r.y0; y < r.y1; ++y) {
            if (y < -kDescent || y >= kAscent) {
                continue;
            }
            for (int x = r.x0; x < r.x1; ++x) {
                const int hx = x;
                const int hy = kAscent - 1 - y;
                if (form == Form::Horizontal) {
                    out.insert({cx + hx + dx, cy + hy + dy});
                } else {
                    out.insert({cx + hy + dx, cy + 29 - hx + dy});
                }
            }
        }
    }
}

// ---- Private fontconfig configurations ---------------------------------------------------------

// A test font's path: a file name in the folder every text test sees, or a whole path.
std::string FontPath(const char* file) {
    return file[0] == '/' ? std::string(file) : std::string(MORV_TEXT_FONT_DIR) + "/" + file;
}

// Makes fontconfig's current configuration one that holds only the given font files (none: no
// font at all) for the scope, then puts the previous one back.
class ScopedFonts {
public:
    explicit ScopedFonts(std::initializer_list<const char*> files) : current_(WithFiles(files)) {}

private:
    static FcConfig* WithFiles(std::initializer_list<const char*> files) {
        FcConfig* config = FcConfigCreate();
        for (const char* file : files) {
            const std::string path = FontPath(file);
            EXPECT_TRUE(
                FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
                << path;
        }
        return config;
    }

    morv_test::CurrentFontConfig current_;
};

// ---- A canvas to draw on -----------------------------------------------------------------------

struct DrawOptions {
    LONG height = 30;
    BYTE quality = DEFAULT_QUALITY;
    int bkMode = OPAQUE;
    COLORREF text = kBlack;
    COLORREF background = kWhite;
    UINT align = TA_TOP | TA_LEFT;
    BYTE charSet = DEFAULT_CHARSET;
};

// A 32-bit top-down section bitmap in a memory device context, filled with one colour.
class Canvas {
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 40;

    explicit Canvas(COLORREF fill = kWhite) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = morv_test::MakeTopDownBitmap(dc_, kWidth, kHeight);
        EXPECT_NE(dc_, nullptr);
        EXPECT_NE(bitmap_, nullptr);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        Fill(fill);
    }
    ~Canvas() {
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }

    void Fill(COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }

    // Draws `text` with a font made for `face` and the options; returns TextOutW's result.
    BOOL Draw(const char* face, const std::u16string& text, int x, int y,
              const DrawOptions& options = {}) {
        LOGFONTA lf{};
        lf.lfHeight = options.height;
        lf.lfQuality = options.quality;
        lf.lfCharSet = options.charSet;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        EXPECT_NE(font, nullptr);
        HGDIOBJ old = SelectObject(dc_, font);
        SetBkMode(dc_, options.bkMode);
        SetBkColor(dc_, options.background);
        SetTextColor(dc_, options.text);
        SetTextAlign(dc_, options.align);
        const BOOL drawn = TextOutW(dc_, x, y, text.data(), static_cast<int>(text.size()));
        SelectObject(dc_, old);
        DeleteObject(font);
        return drawn;
    }

    // Every pixel whose colour is not `background`, with its colour.
    std::map<std::pair<int, int>, COLORREF> Differing(COLORREF background = kWhite) const {
        std::map<std::pair<int, int>, COLORREF> out;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF c = GetPixel(dc_, x, y);
                if (c != background) {
                    out[{x, y}] = c;
                }
            }
        }
        return out;
    }

    // The pixels drawn on a white canvas, all of which must be pure black.
    Pixels Ink() const {
        Pixels ink;
        for (const auto& [at, color] : Differing()) {
            EXPECT_EQ(color, kBlack)
                << "grey or coloured pixel at " << at.first << "," << at.second;
            ink.insert(at);
        }
        return ink;
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

TEXTMETRICW MetricsOf(const char* face, LONG height) {
    Canvas canvas;
    LOGFONTA lf{};
    lf.lfHeight = height;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(canvas.dc(), &tm)) << face << " " << height;
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
    return tm;
}

// ---- Size ---------------------------------------------------------------------------------------

// MorvSize: 1000 units per em, win ascent 800, win descent 300. A positive height is the cell:
// the em is the largest whose cell is less than height + 1/2 pixels; a negative one is the em, 0
// a 16-pixel cell. Ascent, descent and the internal leading (the cell less the em) are font
// units through the 16.16 scale FT_DivFix(ppem, 1000), rounded: a metric at a half pixel rounds
// down where that scale was rounded down. Every row as measured on the reference.
TEST(TextSize, HeightGivesCellOrEm) {
    struct Case {
        LONG height;
        LONG ascent, descent, internalLeading;
    };
    const Case cases[] = {
        {30, 22, 8, 3},  // 27 ppem (27.27); 21.6 -> 22, 8.1 -> 8
        {11, 8, 3, 1},   // 10 ppem
        {45, 33, 12, 4}, // 41 ppem (40.9); 32.8 -> 33, 12.3 -> 12
        {-20, 16, 6, 2}, // the em: 20 ppem
        {16, 11, 4, 1},  // 14 ppem: 15 would be a cell of exactly 16.5 pixels
        {0, 11, 4, 1},   // as 16
        {17, 12, 4, 1},  // 15 ppem: descent 4.5 -> 4, the scale 983/65536 is below 15/1000
        {28, 20, 7, 2},  // 25 ppem: descent 7.5 -> 7 (1638/65536), leading 2.5 -> 2
        {13, 10, 4, 1},  // 12 ppem: leading 1.2 -> 1, not the cell less the em (14 - 12)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const TEXTMETRICW tm = MetricsOf("MorvSize", c.height);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.descent);
        EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
        EXPECT_EQ(tm.tmInternalLeading, c.internalLeading);
    }
}

// Without a VDMX table too, the internal leading of a cell smaller than its em is below 0: the
// cell's units less the em's through the 16.16 scale. MorvSmallCell's cell (win ascent 600 + win
// descent 120) is 0.75 of its 960-unit em. Every row as measured on the reference.
TEST(TextSize, InternalLeadingOfACellSmallerThanItsEmIsBelowZero) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/MorvSmallCell.ttf"};
    struct Case {
        LONG height;
        LONG ascent, descent, internalLeading;
    };
    const Case cases[] = {
        {24, 20, 4, -8},   // 32 ppem (32.7): a cell of 24 under an em of 32
        {-30, 19, 4, -8},  // the em: 30 ppem; 18.75 -> 19, 3.75 -> 4, -7.5 -> -8
        {12, 10, 2, -4},   // 16 ppem
        {-60, 38, 8, -15}, // 60 ppem
        {5, 4, 1, -2},     // 6 ppem: -1.5 -> -2
        {2, 2, 0, -1},     // 3 ppem: -0.75 -> -1
        {1, 1, 0, 0},      // 1 ppem: -0.25 -> 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const TEXTMETRICW tm = MetricsOf("MorvSmallCell", c.height);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.descent);
        EXPECT_EQ(tm.tmInternalLeading, c.internalLeading);
    }
}

TEST(TextSize, VerticalFormHasTheSameMetrics) {
    const TEXTMETRICW horizontal = MetricsOf("MorvJP", 30);
    const TEXTMETRICW vertical = MetricsOf("@MorvJP", 30);
    EXPECT_EQ(horizontal.tmHeight, 30);
    EXPECT_EQ(horizontal.tmAscent, kAscent);
    EXPECT_EQ(vertical.tmHeight, horizontal.tmHeight);
    EXPECT_EQ(vertical.tmAscent, horizontal.tmAscent);
    EXPECT_EQ(vertical.tmDescent, horizontal.tmDescent);
    EXPECT_EQ(vertical.tmAveCharWidth, horizontal.tmAveCharWidth);
}

// ---- Horizontal drawing -------------------------------------------------------------------------

struct Expected {
    const Shape* shape;
    Form form;
    int x, y; // the cell's top-left corner
    int dx = 0, dy = 0;
};

struct DrawCase {
    const char* name;
    const char* face;
    std::u16string text;
    int x, y;
    UINT align;
    std::vector<Expected> expected;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

Pixels ExpectedPixels(const std::vector<Expected>& expected) {
    Pixels pixels;
    for (const Expected& e : expected) {
        AddShape(pixels, *e.shape, e.form, e.x, e.y, e.dx, e.dy);
    }
    std::erase_if(pixels, [](const std::pair<int, int>& at) {
        return at.first < 0 || at.second < 0 || at.first >= Canvas::kWidth ||
               at.second >= Canvas::kHeight;
    });
    return pixels;
}

class Drawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Drawing, PixelsLandAsExpected) {
    const DrawCase& c = GetParam();
    Canvas canvas;
    DrawOptions options;
    options.align = c.align;
    options.bkMode = TRANSPARENT;
    ASSERT_TRUE(canvas.Draw(c.face, c.text, c.x, c.y, options));
    const Pixels expected = ExpectedPixels(c.expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(canvas.Ink(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Horizontal, Drawing,
    ::testing::Values(
        DrawCase{
            "CellTopLeft", "MorvGrid", u"A", 5, 3, TA_TOP, {{&kShapeA, Form::Horizontal, 5, 3}}},
        DrawCase{"Baseline",
                 "MorvGrid",
                 u"A",
                 5,
                 3 + kAscent,
                 TA_BASELINE,
                 {{&kShapeA, Form::Horizontal, 5, 3}}},
        DrawCase{"AdvanceToNextCell",
                 "MorvGrid",
                 u"AA",
                 5,
                 3,
                 TA_TOP,
                 {{&kShapeA, Form::Horizontal, 5, 3}, {&kShapeA, Form::Horizontal, 21, 3}}},
        DrawCase{"RowsOutsideCellCut",
                 "MorvGrid",
                 u"B",
                 5,
                 3,
                 TA_TOP,
                 {{&kShapeCut, Form::Horizontal, 5, 3}}},
        DrawCase{"PartlyOffCanvas",
                 "MorvGrid",
                 u"A",
                 -4,
                 -6,
                 TA_TOP,
                 {{&kShapeA, Form::Horizontal, -4, -6}}}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Background and antialiasing ---------------------------------------------------------------

// OPAQUE paints the cell (advance x cell height), joined with the box of the glyph's own
// pixels, in the background colour before the glyph; TRANSPARENT leaves the surface alone.
TEST(TextBackground, OpaquePaintsCellJoinedWithGlyphBox) {
    const COLORREF green = RGB(0, 160, 0);
    const COLORREF red = RGB(200, 0, 0);
    struct Case {
        const char* face;
        std::u16string text;
        Pixels glyph;
        int boxRight; // the painted box is [5, boxRight) x [3, 33)
    };
    Pixels a;
    AddShape(a, kShapeA, Form::Horizontal, 5, 3);
    Pixels wide;
    AddShape(wide, kShapeWide, Form::Horizontal, 5, 3);
    Pixels turned;
    AddShape(turned, kShapeA, Form::Turned, 5, 3);
    const Case cases[] = {
        {"MorvGrid", u"A", a, 5 + 16},
        {"MorvGrid", u"C", wide, 5 + 20},       // ink beyond the advance widens the box
        {"@MorvJP", u"\u3042", turned, 5 + 32}, // a turned character's cell: the vmtx advance
    };
    for (const Case& c : cases) {
        for (const int mode : {OPAQUE, TRANSPARENT}) {
            SCOPED_TRACE(testing::Message()
                         << c.face << " box right " << c.boxRight << " mode " << mode);
            Canvas canvas(green);
            DrawOptions options;
            options.bkMode = mode;
            options.background = red;
            ASSERT_TRUE(canvas.Draw(c.face, c.text, 5, 3, options));
            std::map<std::pair<int, int>, COLORREF> expected;
            if (mode == OPAQUE) {
                for (int y = 3; y < 3 + 30; ++y) {
                    for (int x = 5; x < c.boxRight; ++x) {
                        expected[{x, y}] = red;
                    }
                }
            }
            for (const auto& at : c.glyph) {
                expected[at] = kBlack;
            }
            EXPECT_EQ(canvas.Differing(green), expected);
        }
    }
}

// 'D' covers columns 1 and 2 fully and a quarter of column 3: grey at the default quality (per
// channel, blue text on white), nothing at NONANTIALIASED_QUALITY. A quarter is grey level 4 of
// 16, which the reference's tone ramp draws as 225 over 255 towards 0 (tests/wine/rules.py).
TEST(TextQuality, EdgesBlendUnlessNonAntialiased) {
    const COLORREF blue = RGB(0, 0, 255);
    for (const BYTE quality : {BYTE{DEFAULT_QUALITY}, BYTE{NONANTIALIASED_QUALITY}}) {
        SCOPED_TRACE(static_cast<int>(quality));
        Canvas canvas;
        DrawOptions options;
        options.quality = quality;
        options.text = blue;
        ASSERT_TRUE(canvas.Draw("MorvGrid", u"D", 0, 0, options));
        for (int row = kAscent - 10; row < kAscent; ++row) {
            EXPECT_EQ(GetPixel(canvas.dc(), 1, row), blue);
            EXPECT_EQ(GetPixel(canvas.dc(), 2, row), blue);
            const COLORREF edge = GetPixel(canvas.dc(), 3, row);
            if (quality == NONANTIALIASED_QUALITY) {
                EXPECT_EQ(edge, kWhite);
            } else {
                // Red and green go from 255 towards the text's 0, blue is the text's already.
                EXPECT_EQ(edge, RGB(225, 225, 255));
            }
            EXPECT_EQ(GetPixel(canvas.dc(), 4, row), kWhite);
        }
        EXPECT_EQ(GetPixel(canvas.dc(), 1, kAscent - 11), kWhite);
    }
}

// ---- Embedded bitmap strikes -------------------------------------------------------------------

// A black-and-white strike image that reaches above the cell keeps as many rows as lie inside the
// cell, taken from the image's first row on: shifted down onto the cell's top, its bottom rows
// left out. The Wine rule comparison's font "strike-same" (tests/wine/make_rule_fonts.py): at 32
// ppem ascent 24 and descent 8, black and white by its gasp table; glyph k (U+E000 + k) has a
// strike image 10 x 30 two pixels right of the origin, its top 18 + k rows above the baseline,
// with a border and, on every row r, a mark in column 1 + r % 8 (so a shift by a row shows).
TEST(TextStrike, ImageAboveTheCellIsShiftedOntoTheCellsTop) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/strike-same.ttf"};
    constexpr int kStrikeAscent = 24;
    constexpr int kStrikeDescent = 8;
    constexpr int kImageWidth = 10;
    constexpr int kImageRows = 30;
    for (const int k : {7, 15}) {
        SCOPED_TRACE(k);
        const int top = 18 + k; // rows above the baseline, more than the ascent
        const int kept = kStrikeAscent - std::max(top - kImageRows, -kStrikeDescent);
        Pixels expected;
        for (int r = 0; r < kept; ++r) {
            for (int x = 0; x < kImageWidth; ++x) {
                if (x == 0 || x == kImageWidth - 1 || r == 0 || r == kImageRows - 1 ||
                    x == 1 + r % 8) {
                    expected.insert({2 + x, r});
                }
            }
        }
        Canvas canvas;
        DrawOptions options;
        options.height = 32;
        ASSERT_TRUE(canvas.Draw("Morv Rule Strike Same",
                                std::u16string(1, static_cast<char16_t>(0xE000 + k)), 0, 0,
                                options));
        EXPECT_EQ(canvas.Ink(), expected);
    }
}

// ---- Hinting ------------------------------------------------------------------------------------

// When the font's instructions fail, its glyphs are drawn unhinted. The Wine rule comparison's
// fonts "hinted" and "failing-prep" (tests/wine/make_rule_fonts.py): at 32 ppem (ascent 24, grey)
// the lift glyph k (U+E100 + k) is a rectangle from column 4 to 12, from the baseline up to
// 10 + k/64 pixels, and its instructions round that top edge to the grid. In "failing-prep" the
// control value program stops at an undefined opcode, so that FreeType hints no glyph: the lift
// keeps the fraction, a grey row over ten black ones; hinted, the half pixel rounds up to black.
TEST(TextHinting, GlyphsOfAFontWhoseInstructionsFailAreDrawnUnhinted) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/hinted.ttf", MORV_TEXT_ALONE_DIR "/failing-prep.ttf"};
    constexpr int kLiftAscent = 24;
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "hinted");
        Canvas canvas;
        DrawOptions options;
        options.height = 32;
        ASSERT_TRUE(canvas.Draw(failing ? "Morv Rule Failing Prep" : "Morv Rule Hinted", u"\uE120",
                                0, 0, options));
        const int top = kLiftAscent - 11; // the row of the top edge, half covered
        const COLORREF edge = GetPixel(canvas.dc(), 4, top);
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(x);
            const bool inside = x >= 4 && x < 12;
            EXPECT_EQ(GetPixel(canvas.dc(), x, top - 1), kWhite);
            EXPECT_EQ(GetPixel(canvas.dc(), x, top), inside ? edge : kWhite);
            for (int y = top + 1; y < kLiftAscent; ++y) {
                EXPECT_EQ(GetPixel(canvas.dc(), x, y), inside ? kBlack : kWhite);
            }
        }
        if (failing) {
            EXPECT_NE(edge, kBlack);
            EXPECT_NE(edge, kWhite);
        } else {
            EXPECT_EQ(edge, kBlack);
        }
    }
}

// ---- Characters drawn alone through the font's features ---------------------------------------

// A run's layout (text_layout.cpp) with a real font that has Arabic joining features (DejaVu
// Sans, fonts-dejavu-core; skipped without it): a word of two letters is joined as the reference
// joins it, right to left, so that BEH BEH draws, left to right, the final form then the initial
// one (as the presentation forms U+FE90 U+FE91, the same glyphs); a word shaped in the order it
// is drawn would put the initial form on the left, one not joined would draw two isolated forms.
TEST(TextLayout, ArabicWordJoinsRightToLeft) {
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu)) {
        GTEST_SKIP() << dejavu << " is not installed";
    }
    ScopedFonts fonts({dejavu});
    const auto drawing = [](const std::u16string& text) {
        Canvas canvas;
        EXPECT_TRUE(canvas.Draw("DejaVu Sans", text, 4, 4));
        return canvas.Differing();
    };
    // The presentation forms are right-to-left characters too: given initial then final, they
    // are drawn final then initial.
    const auto joined = drawing(u"\u0628\u0628");
    EXPECT_FALSE(joined.empty());
    EXPECT_EQ(joined, drawing(u"\uFE91\uFE90"));
    EXPECT_NE(joined, drawing(u"\uFE90\uFE91"));
    EXPECT_NE(joined, drawing(u"\uFE8F\uFE8F"));
    // A letter alone is drawn as before, isolated.
    EXPECT_EQ(drawing(u"\u0628"), drawing(u"\uFE8F"));
}

// A character drawn alone goes through the features the measured table lists for it, when the
// font has one of them. The shaping fonts (tests/wine/shaping_fonts.py) map every measured code
// point to an F that their one feature substitutes by a box; U+9001 draws the F and U+9000 the
// box unshaped.
TEST(TextShaping, LoneCharacterGoesThroughTheMeasuredFeatures) {
    ScopedFonts fonts{
        MORV_TEXT_ALONE_DIR "/shaping-none.ttf", MORV_TEXT_ALONE_DIR "/shaping-ccmp.ttf",
        MORV_TEXT_ALONE_DIR "/shaping-rlig.ttf", MORV_TEXT_ALONE_DIR "/shaping-half.ttf"};
    const auto ink = [](const char* face, std::u16string text) {
        Canvas canvas;
        DrawOptions options;
        options.height = 24;
        EXPECT_TRUE(canvas.Draw(face, text, 0, 0, options));
        return canvas.Ink();
    };
    enum class Drawn { Own, Box, Decomposed };
    struct Case {
        const char* face;
        char16_t c;
        Drawn drawn;
    };
    const Case cases[] = {
        {"Morv Shaping Ccmp", u'\u0041', Drawn::Own}, // Latin: no feature
        {"Morv Shaping Ccmp", u'\u05D0', Drawn::Box}, // Hebrew letter: ccmp
        {"Morv Shaping Ccmp", u'\u0E33', Drawn::Box}, // Thai: ccmp
        {"Morv Shaping Ccmp", u'\u0627', Drawn::Own}, // Arabic letter: rlig only
        {"Morv Shaping Ccmp", u'\u0CC0', Drawn::Own}, // no Kannada feature in the font
        {"Morv Shaping Rlig", u'\u0627', Drawn::Box},
        {"Morv Shaping Rlig", u'\u05D0', Drawn::Own},
        {"Morv Shaping Half", u'\u0CC0', Drawn::Decomposed}, // Kannada two-part vowel
        {"Morv Shaping Half", u'\u0915', Drawn::Own},        // half is not a lone letter's
        {"Morv Shaping None", u'\u0CC0', Drawn::Own},        // no GSUB table: never shaped
        {"Morv Shaping None", u'\u0DDA', Drawn::Decomposed}, // apart: its first part, then itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " U+" + std::to_string(static_cast<int>(c.c)));
        const Pixels own = ink(c.face, u"\u9001");
        const Pixels expected = c.drawn == Drawn::Own   ? own
                                : c.drawn == Drawn::Box ? ink(c.face, u"\u9000")
                                                        : ink(c.face, u"\u9001\u9001");
        ASSERT_NE(own, ink(c.face, u"\u9000"));
        EXPECT_EQ(ink(c.face, std::u16string(1, c.c)), expected);
    }
}

// A character drawn alone that its features make into more glyphs than its budget
// (font_budget.h) is drawn as its own glyph: in these fonts U+05D0 is A's glyph, which 'ccmp'
// makes N copies of itself (crafted_gsub.py). 64 copies (the budget) are drawn; 65 or 16,000
// (which would cost a gigabyte at height 300) draw A once.
TEST(TextShaping, ACharacterMadeIntoMoreGlyphsThanItsBudgetIsDrawnAsItsOwnGlyph) {
    struct Case {
        const char* file;
        LONG height;
        bool shaped;
    };
    const Case cases[] = {
        {"many-glyphs-64.ttf", 30, true},
        {"many-glyphs-65.ttf", 30, false},
        {"many-glyphs.ttf", 30, false},
        {"many-glyphs.ttf", 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.height));
        ScopedFonts fonts{(std::string(MORV_TEXT_ALONE_DIR) + "/" + c.file).c_str()};
        const auto ink = [&](const std::u16string& text) {
            Canvas canvas;
            DrawOptions options;
            options.height = c.height;
            // At height 300 the canvas shows the rows in the middle of A.
            EXPECT_TRUE(canvas.Draw("Morvanteline", text, 0, -c.height / 2, options));
            return canvas.Differing();
        };
        const auto alef = ink(u"\u05D0");
        ASSERT_FALSE(alef.empty());
        if (c.shaped) {
            EXPECT_EQ(alef, ink(u"AAAA"));
        } else {
            EXPECT_EQ(alef, ink(u"A"));
        }
    }
}

// ---- The vertical-writing form -----------------------------------------------------------------

// A turned black-and-white glyph is rasterised into the grid-fitted size of its vertical layout,
// not rasterised whole and then cut. The rule font's stub glyphs (make_rule_fonts.py,
// stub_contours) have a thin bar whose tip lies on the centre of the column that size leaves out
// (U+4E10, U+4E14) or, otherwise the same, that ends on that column's left edge (U+4E16,
// U+4E17). Turned, dropout control takes the cut for the bitmap's edge and the two draw alike, as
// on the reference; upright, where nothing is cut, they differ by the tip.
TEST(TextVertical, TurnedBlackAndWhiteGlyphIsRasterisedToItsVerticalSize) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/vertical-dropout.ttf"};
    const auto ink = [](const char* face, char16_t c) {
        Canvas canvas;
        DrawOptions options;
        options.height = 32; // 32 ppem, black and white (gasp)
        EXPECT_TRUE(canvas.Draw(face, std::u16string(1, c), 0, 0, options));
        return canvas.Ink();
    };
    const std::pair<char16_t, char16_t> pairs[] = {{u'\u4E10', u'\u4E16'}, {u'\u4E14', u'\u4E17'}};
    for (const auto& [cut, ending] : pairs) {
        SCOPED_TRACE(static_cast<int>(cut));
        EXPECT_NE(ink("Morv Rule Vertical Dropout", cut),
                  ink("Morv Rule Vertical Dropout", ending));
        const Pixels turned = ink("@Morv Rule Vertical Dropout", cut);
        EXPECT_FALSE(turned.empty());
        EXPECT_EQ(turned, ink("@Morv Rule Vertical Dropout", ending));
    }
}

// In a font the Arabic shaper shapes, its characters are drawn in the vertical form as the
// horizontal form shapes them, turned. The Wine rule comparison's font "turning-arabic"
// (tests/wine/make_rule_fonts.py, add_arabic_shaper): an 'rlig' under the Arabic script
// substitutes U+0750's glyph by the lift 4 (U+E104); U+061F is the lift 8 (U+E108), U+060C (no
// character of the shaper) the lift 28 (U+E11C). The private-use lifts turn by their class.
TEST(TextVertical, ArabicShapersCharactersAreDrawnShapedAndTurned) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/turning-arabic.ttf"};
    const auto ink = [](const char* face, char16_t c) {
        Canvas canvas;
        DrawOptions options;
        options.height = 32;
        EXPECT_TRUE(canvas.Draw(face, std::u16string(1, c), 0, 0, options));
        return canvas.Ink();
    };
    constexpr const char* kFace = "Morv Rule Turning Arabic";
    constexpr const char* kVertical = "@Morv Rule Turning Arabic";
    EXPECT_FALSE(ink(kVertical, u'\uE104').empty());
    EXPECT_NE(ink(kVertical, u'\uE104'), ink(kFace, u'\uE104'));
    EXPECT_EQ(ink(kVertical, u'\u0750'), ink(kVertical, u'\uE104'));
    EXPECT_EQ(ink(kVertical, u'\u061F'), ink(kVertical, u'\uE108'));
    EXPECT_EQ(ink(kVertical, u'\u060C'), ink(kFace, u'\u060C'));
    EXPECT_NE(ink(kVertical, u'\u060C'), ink(kVertical, u'\uE11C'));
}

// The Sinhala two-part vowel signs are drawn in the vertical form as in the horizontal one, as
// U+0DD9 followed by their own glyph, each turned as a character of its own, the second one
// U+0DD9's vertical advance further right. The Wine rule comparison's font "turning-two-part"
// (tests/wine/make_rule_fonts.py, add_two_part_vowels): U+0DD9 is the ramp 0, its vertical
// advance 24 pixels at 32 ppem (its horizontal one 32); U+0DDA, U+0DDC-0DDE are the ramps 60 to
// 63, which U+E03C-E03F draw alone (private use: turned).
TEST(TextVertical, TwoPartVowelSignsAreDrawnAsTwoTurnedGlyphs) {
    ScopedFonts fonts{MORV_TEXT_ALONE_DIR "/turning-two-part.ttf"};
    const auto drawn = [](char16_t c) {
        Canvas canvas;
        DrawOptions options;
        options.height = 32;
        EXPECT_TRUE(
            canvas.Draw("@Morv Rule Turning Two Part", std::u16string(1, c), 0, 0, options));
        return canvas.Differing();
    };
    constexpr int kFirstAdvance = 24;
    const auto first = drawn(u'\u0DD9');
    ASSERT_FALSE(first.empty());
    const char16_t signs[] = {u'\u0DDA', u'\u0DDC', u'\u0DDD', u'\u0DDE'};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto own = drawn(static_cast<char16_t>(0xE03C + i));
        ASSERT_FALSE(own.empty());
        auto expected = first;
        for (const auto& [at, color] : own) {
            ASSERT_LT(at.first + kFirstAdvance, Canvas::kWidth);
            ASSERT_EQ(first.count({at.first + kFirstAdvance, at.second}), 0U); // apart
            expected[{at.first + kFirstAdvance, at.second}] = color;
        }
        EXPECT_EQ(drawn(signs[i]), expected);
    }
}

// MorvJP has JIS only (script 'kana'), MorvJL Latin-1 and JIS ('latn'), MorvGB GB2312 only
// ('hani', which its GSUB lacks: no substitution, DFLT is never used). KA (U+304B) is drawn with
// kShapeA, its 'vert' substitutes are kShapeKana (kana), kShapeLatn (latn) and a DFLT one; the
// long vowel mark U+30FC (Tr) has 'vert' and 'vrt2' substitutes in kana only.
INSTANTIATE_TEST_SUITE_P(
    Vertical, Drawing,
    ::testing::Values(
        DrawCase{"UprightClassTurned",
                 "@MorvJP",
                 u"\u3042",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2}}},
        DrawCase{"TransformedUprightClassTurned",
                 "@MorvJP",
                 u"\u3001",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2}}},
        DrawCase{
            "LatinUntouched", "@MorvJP", u"A", 3, 2, TA_TOP, {{&kShapeA, Form::Horizontal, 3, 2}}},
        DrawCase{"HorizontalFormNotTurned",
                 "MorvJP",
                 u"\u3042",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Horizontal, 3, 2}}},
        DrawCase{"KanaScriptVert",
                 "@MorvJP",
                 u"\u304B",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeKana, Form::Turned, 3, 2}}},
        DrawCase{"NoSubstitutionHorizontally",
                 "MorvJP",
                 u"\u304B",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Horizontal, 3, 2}}},
        DrawCase{"LatinCodePageUsesLatn",
                 "@MorvJL",
                 u"\u304B",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeLatn, Form::Turned, 3, 2}}},
        DrawCase{"MissingScriptNeverDflt",
                 "@MorvGB",
                 u"\u304B",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2}}},
        DrawCase{"Vrt2WinsAndSubstituteTurns",
                 "@MorvJP",
                 u"\u30FC",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeDashVrt2, Form::Turned, 3, 2}}},
        DrawCase{"TrWithoutSubstituteUpright",
                 "@MorvGB",
                 u"\u30FC",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeDash, Form::Horizontal, 3, 2}}},
        // U+304D's vertical origin is 1.25 pixels above the win ascent: L = floor(7.25) = 7.
        DrawCase{"TopSideBearingMovesRight",
                 "@MorvJP",
                 u"\u304D",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2, 1, 0}}},
        // Without vhea: D = round(7.5) = 8 moves the glyph down by 2; L is unchanged.
        DrawCase{"NoVheaFallback",
                 "@MorvNoVhea",
                 u"\u3042",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2, 0, 2}}},
        // A turned character advances by its vmtx advance (32 pixels for U+3042) ...
        DrawCase{"TurnedAdvanceFromVmtx",
                 "@MorvJP",
                 u"\u3042A",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2}, {&kShapeA, Form::Horizontal, 35, 2}}},
        // ... and by its horizontal advance without vmtx.
        DrawCase{"TurnedAdvanceWithoutVmtx",
                 "@MorvNoVhea",
                 u"\u3042A",
                 3,
                 2,
                 TA_TOP,
                 {{&kShapeA, Form::Turned, 3, 2, 0, 2}, {&kShapeA, Form::Horizontal, 33, 2}}}),
    [](const auto& param) { return std::string(param.param.name); });

// MorvPair.ttc holds two faces of their own families (JIS, script 'kana'), alike but for their
// GSUB: KA's 'vert' and the Hebrew alef's 'ccmp' (which it goes through drawn alone, horizontally)
// substitute kShapeKana in face 0 (MorvPairFirst) and kShapeLatn in face 1 (MorvPairSecond).
// Each face's drawing shows that its own table directory was read, not another face's.
INSTANTIATE_TEST_SUITE_P(Collection, Drawing,
                         ::testing::Values(DrawCase{"FirstFaceVert",
                                                    "@MorvPairFirst",
                                                    u"\u304B",
                                                    3,
                                                    2,
                                                    TA_TOP,
                                                    {{&kShapeKana, Form::Turned, 3, 2}}},
                                           DrawCase{"SecondFaceVert",
                                                    "@MorvPairSecond",
                                                    u"\u304B",
                                                    3,
                                                    2,
                                                    TA_TOP,
                                                    {{&kShapeLatn, Form::Turned, 3, 2}}},
                                           DrawCase{"FirstFaceLoneShaping",
                                                    "MorvPairFirst",
                                                    u"\u05D0",
                                                    3,
                                                    2,
                                                    TA_TOP,
                                                    {{&kShapeKana, Form::Horizontal, 3, 2}}},
                                           DrawCase{"SecondFaceLoneShaping",
                                                    "MorvPairSecond",
                                                    u"\u05D0",
                                                    3,
                                                    2,
                                                    TA_TOP,
                                                    {{&kShapeLatn, Form::Horizontal, 3, 2}}}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Fallback ----------------------------------------------------------------------------------

Pixels InkOf(const char* face, const std::u16string& text, BYTE charSet = DEFAULT_CHARSET) {
    Canvas canvas;
    DrawOptions options;
    options.charSet = charSet;
    EXPECT_TRUE(canvas.Draw(face, text, 3, 2, options));
    return canvas.Ink();
}

// MorvGrid (Latin-1 only) draws U+3042 with kShapeB; MorvJP with kShapeA.
TEST(TextFallback, VerticalFormNeedsCjkCodePage) {
    Pixels turnedFromJp;
    AddShape(turnedFromJp, kShapeA, Form::Turned, 3, 2);
    Pixels horizontalGrid;
    AddShape(horizontalGrid, kShapeB, Form::Horizontal, 3, 2);
    {
        // Another font with a CJK code page stands in, in its vertical form.
        ScopedFonts fonts{"MorvGrid.ttf", "MorvJP.ttf"};
        EXPECT_EQ(InkOf("@MorvGrid", u"\u3042"), turnedFromJp);
        EXPECT_EQ(InkOf("@NoSuchFace", u"\u3042"), turnedFromJp);
    }
    {
        // Among several, one that also has Latin-1 (the code page DEFAULT_CHARSET stands for)
        // is preferred: MorvJL, whose 'latn' script substitutes KA. The installed family itself
        // still comes first when it has a CJK code page.
        ScopedFonts fonts{"MorvGrid.ttf", "MorvJP.ttf", "MorvGB.ttf", "MorvJL.ttf"};
        Pixels turnedLatn;
        AddShape(turnedLatn, kShapeLatn, Form::Turned, 3, 2);
        Pixels turnedKana;
        AddShape(turnedKana, kShapeKana, Form::Turned, 3, 2);
        EXPECT_EQ(InkOf("@MorvGrid", u"\u304B"), turnedLatn);
        EXPECT_EQ(InkOf("@NoSuchFace", u"\u304B"), turnedLatn);
        EXPECT_EQ(InkOf("@MorvJP", u"\u304B"), turnedKana);
    }
    {
        // Asked for another character set, the one with its code page is preferred: MorvGB for
        // GB2312, over MorvJL (JIS and Latin-1), which draws KA otherwise.
        ScopedFonts fonts{"MorvGrid.ttf", "MorvJP.ttf", "MorvGB.ttf", "MorvJL.ttf"};
        const Pixels fromGb = InkOf("@MorvGB", u"\u304B", GB2312_CHARSET);
        ASSERT_FALSE(fromGb.empty());
        ASSERT_NE(fromGb, InkOf("@MorvJL", u"\u304B", GB2312_CHARSET));
        EXPECT_EQ(InkOf("@NoSuchFace", u"\u304B", GB2312_CHARSET), fromGb);
        EXPECT_EQ(InkOf("@MorvGrid", u"\u304B", GB2312_CHARSET), fromGb);
    }
    {
        // None: the default face, horizontal.
        ScopedFonts fonts{"MorvGrid.ttf"};
        EXPECT_EQ(InkOf("@MorvGrid", u"\u3042"), horizontalGrid);
        EXPECT_EQ(InkOf("@NoSuchFace", u"\u3042"), horizontalGrid);
    }
}

TEST(TextFallback, MissingFaceGetsSubstitute) {
    Pixels a;
    AddShape(a, kShapeA, Form::Horizontal, 3, 2);
    {
        ScopedFonts fonts{"MorvGrid.ttf"};
        EXPECT_EQ(InkOf("NoSuchFace", u"A"), a);
    }
    // Among all the test fonts, whichever fontconfig offers draws something.
    EXPECT_FALSE(InkOf("NoSuchFace", u"A").empty());
    EXPECT_GT(MetricsOf("NoSuchFace", 30).tmHeight, 0);
}

TEST(TextFallback, NoFontAtAllDrawsNothing) {
    ScopedFonts none{};
    Canvas canvas;
    DrawOptions options;
    options.background = RGB(255, 0, 0);
    EXPECT_TRUE(canvas.Draw("MorvGrid", u"A\u3042", 3, 2, options));
    EXPECT_TRUE(canvas.Draw("@MorvJP", u"A\u3042", 3, 2, options));
    EXPECT_TRUE(canvas.Differing().empty());

    LOGFONTA lf{};
    lf.lfHeight = 30;
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    TEXTMETRICW tm{};
    SetLastError(0);
    EXPECT_FALSE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
}

// A font is matched once: what its first use came to is kept, also when it came to nothing, and
// fonts installed later serve only fonts made after.
TEST(TextFallback, AFontKeepsWhatItsFirstUseCameTo) {
    Canvas canvas;
    LOGFONTA lf{};
    lf.lfHeight = 30;
    std::strcpy(lf.lfFaceName, "MorvGrid");
    HFONT early = CreateFontIndirectA(&lf);
    ASSERT_NE(early, nullptr);
    HGDIOBJ old = SelectObject(canvas.dc(), early);
    TEXTMETRICW tm{};
    {
        ScopedFonts none{};
        EXPECT_FALSE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    }
    {
        ScopedFonts fonts{"MorvGrid.ttf"};
        SetLastError(0);
        EXPECT_FALSE(GetTextMetricsW(canvas.dc(), &tm)) << "the font was matched again";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        EXPECT_TRUE(TextOutW(canvas.dc(), 3, 2, u"A", 1));
        EXPECT_TRUE(canvas.Differing().empty());

        HFONT late = CreateFontIndirectA(&lf);
        ASSERT_NE(late, nullptr);
        SelectObject(canvas.dc(), late);
        EXPECT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, kAscent + kDescent);
        SelectObject(canvas.dc(), early);
        DeleteObject(late);
    }
    SelectObject(canvas.dc(), old);
    DeleteObject(early);
}

// ---- Bad input and faults -----------------------------------------------------------------------

TEST(TextErrors, FailCleanlyWithLastError) {
    Canvas canvas;
    TEXTMETRICW tm{};
    const WCHAR text[] = u"A";
    const HDC brushAsDc = reinterpret_cast<HDC>(GetStockObject(WHITE_BRUSH));
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"TextOutW null dc", [&] { return TextOutW(nullptr, 0, 0, text, 1); },
         ERROR_INVALID_HANDLE},
        {"TextOutW brush as dc", [&] { return TextOutW(brushAsDc, 0, 0, text, 1); },
         ERROR_INVALID_HANDLE},
        {"TextOutW null text", [&] { return TextOutW(canvas.dc(), 0, 0, nullptr, 1); },
         ERROR_INVALID_PARAMETER},
        {"TextOutW negative count", [&] { return TextOutW(canvas.dc(), 0, 0, text, -1); },
         ERROR_INVALID_PARAMETER},
        {"GetTextMetricsW null dc", [&] { return GetTextMetricsW(nullptr, &tm); },
         ERROR_INVALID_HANDLE},
        {"GetTextMetricsW null record", [&] { return GetTextMetricsW(canvas.dc(), nullptr); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), c.error);
    }

    SetLastError(0);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, nullptr, 0)); // nothing to draw
    EXPECT_TRUE(canvas.Differing().empty());
}

TEST(TextErrors, FaultSeamFailsEachOperation) {
    Canvas canvas;
    LOGFONTA lf{};
    lf.lfHeight = 30;
    std::strcpy(lf.lfFaceName, "MorvGrid");

    StandinFailCall("CreateFontIndirectA", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(CreateFontIndirectA(&lf), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    TEXTMETRICW tm{};
    StandinFailCall("GetTextMetricsW", 1, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    StandinFailCall("TextOutW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(TextOutW(canvas.dc(), 0, 0, u"A", 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(canvas.Differing().empty());
    // The next call goes through.
    EXPECT_TRUE(TextOutW(canvas.dc(), 0, 0, u"A", 1));
    EXPECT_FALSE(canvas.Differing().empty());
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
    StandinClearFaults();
}

// ---- Private fontconfig set-up -----------------------------------------------------------------

// Writes a configuration that names only the test fonts' folder and a private cache, and makes
// it fontconfig's before anything uses fontconfig; removes it at exit.
class PrivateFontConfig {
public:
    PrivateFontConfig() {
        std::string pattern = (fs::temp_directory_path() / "morv-text-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        dir_ = pattern;
        const fs::path conf = dir_ / "fonts.conf";
        std::ofstream out(conf);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << MORV_TEXT_FONT_DIR << "</dir>\n"
            << "  <cachedir>" << (dir_ / "cache").string() << "</cachedir>\n"
            << "</fontconfig>\n";
        out.close();
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
    ~PrivateFontConfig() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    PrivateFontConfig(const PrivateFontConfig&) = delete;
    PrivateFontConfig& operator=(const PrivateFontConfig&) = delete;

private:
    fs::path dir_;
};

} // namespace

int main(int argc, char** argv) {
    PrivateFontConfig fonts;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
