// Bitmaps and raster operations: pixel formats and row orders, fills, single pixels, bitmap
// descriptions and the read-back into every format.
#include "support.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

namespace standin_test {
namespace {

// These primaries have each channel at 0 or 255, so the 5-bit channels of 16 bpp return them
// unchanged: 255 >> 3 is 31, which expands back to 255. That lets tests compare them for equality
// instead of within a tolerance.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Bytes per row padded to 4 bytes, as read-back buffers are laid out.
std::size_t DibStride(LONG width, int bpp) {
    // Adding 31 before the integer division rounds up to whole 32-bit units. 5 pixels at 24 bpp
    // are 120 bits: (120 + 31) / 32 is 4, times 4 gives 16 bytes. The order matters, as
    // multiplying before dividing would lose the rounding. Widening to size_t first keeps the
    // product out of LONG arithmetic.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
}

// Decodes pixel x of a read-back row, independently of the stand-in's code; `table` is the
// colour table the read-back returned (bpp <= 8).
COLORREF DecodeDib(const BYTE* row, int x, int bpp, const RGBQUAD* table) {
    // The table is touched only in the cases up to 8 bpp, so callers decoding 24 or 32 bpp pass
    // nullptr for it.
    const auto ux = static_cast<std::size_t>(x);
    switch (bpp) {
    case 1:
        // The leftmost pixel sits in the highest bit of its byte. Pixel 9 is in byte 1, shifted
        // right by 7 - 1 = 6.
        return FromQuad(table[(row[ux / 8] >> (7 - ux % 8)) & 1]);
    case 4:
        // An even pixel is in the high half of the byte and an odd one in the low half, so pixel 2
        // is the high half of byte 1.
        return FromQuad(table[(row[ux / 2] >> (ux % 2 ? 0 : 4)) & 15]);
    case 8:
        return FromQuad(table[row[ux]]);
    case 16: {
        // The 16-bit value is stored low byte first, with red in bits 10 to 14, green in bits 5 to
        // 9 and blue in bits 0 to 4.
        const unsigned v = row[2 * ux] | (row[2 * ux + 1] << 8);
        // Repeating the top bits in the low ones stretches 0..31 over the full 0..255. 31 becomes
        // 248 | 7 = 255, and 12 becomes 96 | 3 = 99; a plain shift would stop at 248 and white
        // would not compare equal.
        const auto expand = [](unsigned c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
        return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    case 24:
        // Bytes in memory run blue, green, red, hence the reversed offsets. The 32 bpp case below
        // uses the same order and ignores the fourth byte.
        return RGB(row[3 * ux + 2], row[3 * ux + 1], row[3 * ux]);
    default:
        return RGB(row[4 * ux + 2], row[4 * ux + 1], row[4 * ux]);
    }
}

// Rows of a device-dependent bitmap (padded to 2 bytes, top row first) holding colourAt(x, y),
// which must be black, white, red, green or blue: colours every depth holds exactly, found at
// 4 and 8 bpp at the same indices of the fixed palettes.
template <class ColourAt>
std::vector<BYTE> DeviceDependentRows(LONG width, LONG height, int bpp, ColourAt colourAt) {
    // Same rounding as DibStride but to 16-bit units: 9 pixels at 4 bpp are 36 bits, (36 + 15) /
    // 16 is 3, times 2 gives 6 bytes, where a read-back row would take 8.
    const std::size_t stride =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 15) / 16 * 2;
    // The buffer must start at zero because the 1 and 4 bpp cases OR their bits into bytes shared
    // by several pixels. It also leaves the padding, and the fourth byte at 32 bpp, at zero.
    std::vector<BYTE> rows(stride * static_cast<std::size_t>(height), 0);
    // In these indices bit 0 stands for red, bit 1 for green, bit 2 for blue and bit 3 for full
    // brightness, so red is 8 + 1 = 9 and blue 8 + 4 = 12. Black, and any colour outside the five,
    // falls to index 0.
    const auto index = [](COLORREF c) -> unsigned {
        switch (c) {
        case kWhite:
            return 15;
        case kRed:
            return 9;
        case kGreen:
            return 10;
        case kBlue:
            return 12;
        default:
            return 0;
        }
    };
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = rows.data() + stride * static_cast<std::size_t>(y);
        for (LONG x = 0; x < width; ++x) {
            const COLORREF c = colourAt(x, y);
            const auto ux = static_cast<std::size_t>(x);
            switch (bpp) {
            case 1:
                // White alone sets the bit. Red, green and blue become 0 like black, so at 1 bpp
                // these rows do not hold the colours exactly.
                row[ux / 8] |= static_cast<BYTE>((c == kWhite ? 1 : 0) << (7 - ux % 8));
                break;
            case 4:
                row[ux / 2] |= static_cast<BYTE>(index(c) << (ux % 2 ? 0 : 4));
                break;
            case 8:
                row[ux] = static_cast<BYTE>(index(c));
                break;
            case 16: {
                // Shifts bind tighter than |, so this packs three 5-bit fields. Pure red gives 31
                // << 10 = 0x7C00, written below as 0x00 then 0x7C.
                const unsigned v =
                    (GetRValue(c) >> 3u) << 10 | (GetGValue(c) >> 3u) << 5 | GetBValue(c) >> 3u;
                row[2 * ux] = static_cast<BYTE>(v & 0xFF);
                row[2 * ux + 1] = static_cast<BYTE>(v >> 8);
                break;
            }
            default: {
                // 24 and 32 bpp share this branch and differ only in the step between pixels, 3 or
                // 4 bytes.
                const std::size_t size = static_cast<std::size_t>(bpp) / 8;
                row[size * ux] = GetBValue(c);
                row[size * ux + 1] = GetGValue(c);
                row[size * ux + 2] = GetRValue(c);
                break;
            }
            }
        }
    }
    return rows;
}

// Builds the suffix of each instance's test name, such as "24bpp_topdown". googletest accepts only
// letters, digits and underscores here and needs the names to be unique, which depth plus row
// order gives.
std::string FormatName(const ::testing::TestParamInfo<std::tuple<int, bool>>& param) {
    return std::to_string(std::get<0>(param.param)) + "bpp_" +
           (std::get<1>(param.param) ? "topdown" : "bottomup");
}

// ---- A surface of every format and row order -----------------------------------------------

// An asymmetric, odd-sized section selected into a context. Bitmaps of 8 bpp and below get
// a palette of the colours drawn here (as many as fit), so that drawing is exact.
class SurfaceTest : public StandinTest,
                    public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    // 7 pixels leave padding at several depths (21 bytes in a 24-byte row at 24 bpp) and end
    // inside a byte at 1 and 4 bpp, so a wrong stride or bit offset moves pixels. The odd height
    // gives a middle row, 2, that stays in place under a vertical flip.
    static constexpr LONG kWidth = 7;
    static constexpr LONG kHeight = 5;

    void SetUp() override {
        StandinTest::SetUp();
        const auto [bpp, topDown] = GetParam();
        bpp_ = bpp;
        topDown_ = topDown;
        // White comes first on purpose: a new section's zeroed pixels are index 0, which the first
        // test expects to read as white. Entry 1 is the paint colour of the tests and must stay
        // within the two entries that 1 bpp can hold.
        colours_ = {kWhite, kRed, kGreen, kBlue, kBlack};
        if (bpp == 1) {
            colours_.resize(2);
        }
        // A negative height is how a bitmap header asks for top-down rows; the size of the picture
        // is the same either way.
        bitmap_ = MakeSection(kWidth, topDown ? -kHeight : kHeight, static_cast<WORD>(bpp),
                              colours_, &bits_);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests may use the
        // context and the bits without checking them again. TearDown still runs.
        ASSERT_NE(bitmap_, nullptr);
        ASSERT_NE(bits_, nullptr);
        ASSERT_NE(SelectObject(dc_, bitmap_), nullptr);
    }
    void TearDown() override {
        // The context goes first because the bitmap is still selected into it, and GDI does not
        // delete a bitmap while a context holds it.
        DeleteDC(dc_);
        dc_ = nullptr;
        DeleteObject(bitmap_);
        StandinTest::TearDown();
    }
    // Paints the whole surface through FillRect, so tests start from known pixels rather than the
    // zeroed ones. A failed ASSERT in here returns from this helper, not from the calling test.
    void Clear(COLORREF c) {
        const RECT all{0, 0, kWidth, kHeight};
        Obj<HBRUSH> brush(CreateSolidBrush(c));
        ASSERT_TRUE(FillRect(dc_, &all, brush));
    }
    // The index counts rows in memory, not in the picture: memory row 0 is the top row when
    // top-down and the bottom row when bottom-up. The caller does the mapping.
    const BYTE* MemoryRow(int index) const {
        return static_cast<const BYTE*>(bits_) + DibStride(kWidth, bpp_) * index;
    }

    int bpp_ = 0;
    bool topDown_ = false;
    std::vector<COLORREF> colours_;
    // Created while the fixture is constructed, so it exists before SetUp selects the bitmap into
    // it. It is a raw handle that TearDown has to delete.
    HDC dc_ = CreateCompatibleDC(nullptr);
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
};

TEST_P(SurfaceTest, NewPixelsAreZeroAndReadThroughThePalette) {
    // Zeroed pixels are palette entry 0 (white here) for palette formats, black otherwise.
    const COLORREF expected = bpp_ <= 8 ? kWhite : kBlack;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(GetPixel(dc_, x, y), expected) << x << "," << y;
        }
    }
}

TEST_P(SurfaceTest, PixelsReadBackFromTheTopLeftWhateverTheRowOrder) {
    Clear(kWhite);
    // At 1 bpp the palette is white and red, so both names mean red there; at the other depths
    // `other` is black.
    const COLORREF mark = colours_[1];
    const COLORREF other = colours_.back();
    // Three marks at asymmetric places (a mirror or a flip of the picture moves one of them);
    // the bottom row stays white.
    const std::array<std::tuple<int, int, COLORREF>, 3> marks = {
        {{0, 0, mark}, {kWidth - 1, 1, other}, {2, kHeight - 2, mark}}};
    for (const auto& [x, y, c] : marks) {
        // SetPixel returns the colour actually stored. It equals the request here because the
        // marks come from the bitmap's own palette, or are exact at 16 bpp and above.
        EXPECT_EQ(SetPixel(dc_, x, y, c), c);
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            COLORREF expected = kWhite;
            for (const auto& [mx, my, c] : marks) {
                if (mx == x && my == y) {
                    expected = c;
                }
            }
            ASSERT_EQ(GetPixel(dc_, x, y), expected) << x << "," << y;
        }
    }
    // In memory the top row is the first row of a top-down picture and the last of a
    // bottom-up one.
    const std::size_t rowBytes = (kWidth * static_cast<std::size_t>(bpp_) + 7) / 8;
    const BYTE* top = MemoryRow(topDown_ ? 0 : kHeight - 1);
    const BYTE* bottom = MemoryRow(topDown_ ? kHeight - 1 : 0);
    const BYTE* white = MemoryRow(2); // the middle row has no mark
    EXPECT_NE(std::memcmp(top, white, rowBytes), 0);
    EXPECT_EQ(std::memcmp(bottom, white, rowBytes), 0);
}

// Each rectangle is filled on a freshly cleared surface and every pixel is compared with the
// half-open rule: left and top belong to the rectangle, right and bottom do not. {1, 1, 4, 3}
// therefore paints columns 1 to 3 of rows 1 and 2. Inverted and empty rectangles satisfy the rule
// nowhere, yet FillRect must still report success.
TEST_P(SurfaceTest, FillCoversLeftAndTopButNotRightAndBottomAndClips) {
    struct Case {
        RECT rect;
        const char* what;
    };
    // The INT_MIN to INT_MAX rectangle has a width that does not fit in an int, so a fill has to
    // clip the edges before subtracting them.
    const Case cases[] = {
        {{1, 1, 4, 3}, "inside"},
        {{-3, -2, 2, 100}, "clipped left, top and bottom"},
        {{5, 3, 100, 100}, "clipped right and bottom"},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "everything"},
        {{4, 3, 1, 1}, "inverted: nothing"},
        {{2, 2, 2, 4}, "empty: nothing"},
        {{kWidth, 0, kWidth + 3, kHeight}, "outside: nothing"},
        {{-5, -5, 0, 0}, "outside before the origin: nothing"},
    };
    const COLORREF paint = colours_[1];
    Obj<HBRUSH> brush(CreateSolidBrush(paint));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear(kWhite);
        ASSERT_TRUE(FillRect(dc_, &c.rect, brush));
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside =
                    x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                ASSERT_EQ(GetPixel(dc_, x, y), inside ? paint : kWhite) << x << "," << y;
            }
        }
    }
}

// Covers the first coordinate past each edge, since kWidth and kHeight are already outside, plus
// the extreme values, where a computed offset could overflow. Both calls signal it by returning
// CLR_INVALID.
TEST_P(SurfaceTest, OutsideTheSurfaceIsInvalid) {
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}, {INT_MIN, INT_MAX}}) {
        EXPECT_EQ(GetPixel(dc_, x, y), CLR_INVALID) << x << "," << y;
        EXPECT_EQ(SetPixel(dc_, x, y, kRed), CLR_INVALID) << x << "," << y;
    }
}

// Six depths times two row orders run each SurfaceTest case 12 times.
INSTANTIATE_TEST_SUITE_P(EveryFormat, SurfaceTest,
                         ::testing::Combine(::testing::Values(1, 4, 8, 16, 24, 32),
                                            ::testing::Bool()),
                         FormatName);

// ---- Read-back into every format ------------------------------------------------------------

// Drawn colours and what each read-back depth must give for them: palette depths map to the
// nearest entry of the fixed palette, 16 bpp keeps 5 bits a channel.
struct Conversion {
    COLORREF drawn;
    COLORREF at1, at4, at8, at16;
};
// At 16 bpp, 100 becomes 100 >> 3 = 12, expanded to 99, and 200 becomes 25, expanded to 206. At 8
// bpp, 200 is 2 away from the grey 198 but 4 away from the colour cube's 204, so 198 is expected.
// Pure red gives black at 1 bpp: it differs from black in one channel and from white in two.
constexpr Conversion kConversions[] = {
    {kWhite, kWhite, kWhite, kWhite, kWhite},
    {kBlack, kBlack, kBlack, kBlack, kBlack},
    {kRed, kBlack, kRed, kRed, kRed},
    {RGB(250, 10, 10), kBlack, kRed, kRed, RGB(255, 8, 8)},
    {RGB(100, 100, 100), kBlack, RGB(128, 128, 128), RGB(102, 102, 102), RGB(99, 99, 99)},
    {RGB(200, 200, 200), kWhite, RGB(192, 192, 192), RGB(198, 198, 198), RGB(206, 206, 206)},
    {RGB(0, 100, 200), kBlack, RGB(0, 128, 128), RGB(0, 102, 204), RGB(0, 99, 206)},
};
constexpr std::size_t kConversionCount = std::size(kConversions);

// 24 and 32 bpp keep 8 bits a channel, so they fall to the default and must return the drawn
// colour unchanged.
COLORREF Expected(const Conversion& c, int bpp) {
    switch (bpp) {
    case 1:
        return c.at1;
    case 4:
        return c.at4;
    case 8:
        return c.at8;
    case 16:
        return c.at16;
    default:
        return c.drawn;
    }
}

class ReadBackTest : public StandinTest,
                     public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(ReadBackTest, ConvertsDrawnColoursIntoTheAskedFormat) {
    const auto [bpp, topDown] = GetParam();
    constexpr LONG kWidth = 5;
    constexpr LONG kHeight = 3;
    // The source is 24 bpp so that the drawn colours are stored exactly, and any change seen later
    // comes from the read-back conversion.
    Obj<HBITMAP> bitmap(MakeSection(kWidth, kHeight, 24));
    ASSERT_NE(bitmap.get(), nullptr);
    // Over 5 x 3 pixels x + 2 * y runs from 0 to 8, so each of the seven conversions appears at
    // least once. The step of 2 makes neighbouring rows differ, which exposes swapped rows.
    const auto colourAt = [](int x, int y) -> const Conversion& {
        return kConversions[static_cast<std::size_t>(x + 2 * y) % kConversionCount];
    };
    {
        // The inner scope ends this context before the read-back, because GetDIBits refuses a
        // bitmap that is still selected (ERROR_BUSY, see RefusesABitmapStillSelected).
        Dc dc;
        ASSERT_NE(SelectObject(dc, bitmap), nullptr);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                SetPixel(dc, x, y, colourAt(x, y).drawn);
            }
        }
    } // deleting the context releases the bitmap

    Info info(kWidth, topDown ? -kHeight : kHeight, static_cast<WORD>(bpp));
    const std::size_t stride = DibStride(kWidth, bpp);
    info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * kHeight);
    // The 16 extra bytes are a guard: they keep the fill value 0xAB unless the read-back writes
    // past its rows. The fill also shows that the row padding is actively set to zero.
    std::vector<BYTE> buffer(stride * kHeight + 16, 0xAB);
    Dc dc;
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, kHeight, buffer.data(), info.get(), DIB_RGB_COLORS),
              kHeight);
    EXPECT_EQ(info.bmiHeader.biSizeImage, stride * kHeight);
    EXPECT_TRUE(std::all_of(buffer.end() - 16, buffer.end(), [](BYTE b) { return b == 0xAB; }));
    for (int y = 0; y < kHeight; ++y) {
        // A bottom-up buffer starts with the bottom row, so picture row 0 is found at buffer row
        // kHeight - 1 = 2.
        const BYTE* row =
            buffer.data() + stride * static_cast<std::size_t>(topDown ? y : kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            EXPECT_EQ(DecodeDib(row, x, bpp, info.bmiColors), Expected(colourAt(x, y), bpp))
                << x << "," << y;
        }
        // Bytes that hold pixels; the rest of the stride is padding. 5 pixels at 24 bpp use 15 of
        // 16 bytes, while at 32 bpp the 20 bytes fill the row and the check below covers nothing.
        const std::size_t used = (kWidth * static_cast<std::size_t>(bpp) + 7) / 8;
        EXPECT_TRUE(std::all_of(row + used, row + stride, [](BYTE b) { return b == 0; }))
            << "row padding is zero";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ReadBackTest,
                         ::testing::Combine(::testing::Values(1, 4, 8, 16, 24, 32),
                                            ::testing::Bool()),
                         FormatName);

// Samples the ends and the joints of each palette rather than every entry. At 8 bpp, entries 16 to
// 231 form a 6 x 6 x 6 cube with steps of 51, indexed 16 + 36r + 6g + b, so (1, 2, 3) is entry 67
// with the colour (51, 102, 153). Entries 232 to 255 are greys from 8 to 238.
TEST_F(StandinTest, ReadBackFillsTheDocumentedFixedPalettes) {
    struct Entry {
        int bpp;
        int index;
        COLORREF colour;
    };
    const Entry entries[] = {
        {1, 0, kBlack},
        {1, 1, kWhite},
        {4, 0, kBlack},
        {4, 1, RGB(128, 0, 0)},
        {4, 7, RGB(192, 192, 192)},
        {4, 8, RGB(128, 128, 128)},
        {4, 9, kRed},
        {4, 14, RGB(0, 255, 255)},
        {4, 15, kWhite},
        {8, 12, kBlue},
        {8, 16, kBlack},
        {8, 16 + 36 * 1 + 6 * 2 + 3, RGB(51, 102, 153)},
        {8, 231, kWhite},
        {8, 232, RGB(8, 8, 8)},
        {8, 255, RGB(238, 238, 238)},
    };
    Obj<HBITMAP> bitmap(MakeSection(3, 3, 24));
    Dc dc;
    for (const Entry& e : entries) {
        Info info(3, 3, static_cast<WORD>(e.bpp));
        // A deliberately wrong count: the call must reset it to 0, which in a bitmap header means
        // the full table for the depth.
        info.bmiHeader.biClrUsed = 7;
        // With no pixel buffer the call only fills in the header and the colour table, yet it
        // still returns the number of rows.
        ASSERT_EQ(GetDIBits(dc, bitmap, 0, 3, nullptr, info.get(), DIB_RGB_COLORS), 3);
        EXPECT_EQ(FromQuad(info.bmiColors[e.index]), e.colour) << e.bpp << " bpp #" << e.index;
        EXPECT_EQ(info.bmiHeader.biClrUsed, 0u) << "the table holds every entry";
    }
}

// Every source format reads back as it reads through GetPixel, or, for the device-dependent
// bitmaps no context takes, as the initial rows gave it.
TEST_F(StandinTest, ReadBackConvertsFromEverySourceFormat) {
    constexpr LONG kWidth = 5;
    constexpr LONG kHeight = 3;
    const std::vector<COLORREF> palette = {kBlack, kWhite, kRed, kGreen, kBlue};
    const auto colourAt = [&](LONG x, LONG y) {
        return palette[static_cast<std::size_t>(x + y) % 5];
    };
    for (const bool section : {true, false}) {
        for (const int bpp : {1, 4, 8, 16, 24, 32}) {
            SCOPED_TRACE((section ? "section " : "device-dependent ") + std::to_string(bpp));
            // Sections, and device-dependent bitmaps of 1 and 32 bpp, can be selected into a
            // context and are drawn on. The remaining depths cannot, so they get their pixels from
            // `rows` at creation.
            const bool painted = section || bpp == 1 || bpp == 32;
            const std::vector<BYTE> rows = DeviceDependentRows(kWidth, kHeight, bpp, colourAt);
            Obj<HBITMAP> bitmap(section
                                    ? MakeSection(kWidth, kHeight, static_cast<WORD>(bpp), palette)
                                    : CreateBitmap(kWidth, kHeight, 1, static_cast<UINT>(bpp),
                                                   painted ? nullptr : rows.data()));
            ASSERT_NE(bitmap.get(), nullptr);
            std::vector<COLORREF> seen(kWidth * kHeight);
            if (painted) {
                Dc dc;
                ASSERT_NE(SelectObject(dc, bitmap), nullptr);
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        SetPixel(dc, x, y, colourAt(x, y));
                        // Records what the bitmap really holds instead of what was asked for. At 1
                        // bpp a colour may be stored as a different one, and the read-back has to
                        // agree with GetPixel, not with the request.
                        seen[static_cast<std::size_t>(y * kWidth + x)] = GetPixel(dc, x, y);
                    }
                }
                // Not every colour survives 1 bpp, but black and white do everywhere.
                EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
                EXPECT_EQ(GetPixel(dc, 1, 0), kWhite);
            } else {
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        seen[static_cast<std::size_t>(y * kWidth + x)] = colourAt(x, y);
                    }
                }
            }
            // Reading at 24 bpp adds no loss of its own, so a mismatch points at the decoding of
            // the source format. The positive height makes the result bottom-up, hence the flipped
            // row index below.
            Info info(kWidth, kHeight, 24);
            std::vector<BYTE> buffer(DibStride(kWidth, 24) * kHeight);
            Dc dc;
            ASSERT_EQ(GetDIBits(dc, bitmap, 0, kHeight, buffer.data(), info.get(), DIB_RGB_COLORS),
                      kHeight);
            for (int y = 0; y < kHeight; ++y) {
                const BYTE* row = buffer.data() + DibStride(kWidth, 24) * (kHeight - 1 - y);
                for (int x = 0; x < kWidth; ++x) {
                    EXPECT_EQ(DecodeDib(row, x, 24, nullptr),
                              seen[static_cast<std::size_t>(y * kWidth + x)])
                        << x << "," << y;
                }
            }
        }
    }
}

// ---- Read-back limits -----------------------------------------------------------------------

class ReadBackLimits : public StandinTest {
protected:
    static constexpr LONG kWidth = 5;
    static constexpr LONG kHeight = 3;
    static constexpr std::size_t kStride = 16; // 15 bytes of pixels padded to 16

    void SetUp() override {
        StandinTest::SetUp();
        bitmap_ = MakeSection(kWidth, kHeight, 24);
        ASSERT_NE(bitmap_, nullptr);
        // A local context, separate from dc_: it is gone when SetUp returns, which leaves the
        // bitmap unselected and readable through dc_.
        Dc dc;
        ASSERT_NE(SelectObject(dc, bitmap_), nullptr);
        // Row y from the top painted with the colour (y + 1) * 10 on every channel.
        for (int y = 0; y < kHeight; ++y) {
            const BYTE v = static_cast<BYTE>((y + 1) * 10);
            const RECT row{0, y, kWidth, y + 1};
            Obj<HBRUSH> brush(CreateSolidBrush(RGB(v, v, v)));
            FillRect(dc, &row, brush);
        }
    }
    void TearDown() override {
        DeleteObject(bitmap_);
        StandinTest::TearDown();
    }
    // Rows read, with the buffer checked to be untouched from `written` bytes on.
    int Read(UINT start, UINT lines, Info& info, std::size_t written) {
        std::vector<BYTE> buffer(kStride * kHeight + 8, 0xAB);
        const int rows =
            GetDIBits(dc_, bitmap_, start, lines, buffer.data(), info.get(), DIB_RGB_COLORS);
        for (std::size_t i = written; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0xAB) << "byte " << i << " written";
        }
        firstBlue_ = buffer[0];
        return rows;
    }

    HBITMAP bitmap_ = nullptr;
    Dc dc_;
    BYTE firstBlue_ = 0;
};

TEST_F(ReadBackLimits, WritesNoMoreThanTheRowsAskedFromTheBottom) {
    Info info(kWidth, kHeight, 24);
    EXPECT_EQ(Read(0, 2, info, 2 * kStride), 2);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 2 * kStride);
    EXPECT_EQ(firstBlue_, 30) << "row 0 is the bottom row";

    Info fromOne(kWidth, kHeight, 24);
    // Row 1 from the bottom is the middle row, and it lands at the start of the buffer rather than
    // one stride in, so firstBlue_ is 20. The 100 lines are cut to the two that exist from there
    // up.
    EXPECT_EQ(Read(1, 100, fromOne, 2 * kStride), 2) << "rows past the top are not read";
    EXPECT_EQ(firstBlue_, 20);

    Info topDown(kWidth, -kHeight, 24);
    EXPECT_EQ(Read(0, 3, topDown, 3 * kStride), 3);
    EXPECT_EQ(firstBlue_, 10) << "a top-down result starts with the top row";

    // A header of height 1 limits the result to one row, although the bitmap has three and three
    // were asked for.
    Info shortHeader(kWidth, 1, 24);
    EXPECT_EQ(Read(0, 3, shortHeader, kStride), 1) << "no more rows than the header describes";
}

// A size given in the header is the room the caller has. 48 bytes are enough for three rows; 1000
// is lowered to the 48 really used; 45 is too little, and the whole call fails without writing the
// rows that would have fitted or changing the size.
TEST_F(ReadBackLimits, ImageSizeBoundsTheWriteAndIsNeverRaised) {
    Info exact(kWidth, kHeight, 24);
    exact.bmiHeader.biSizeImage = 3 * kStride;
    EXPECT_EQ(Read(0, 3, exact, 3 * kStride), 3);
    EXPECT_EQ(exact.bmiHeader.biSizeImage, 3 * kStride);

    Info larger(kWidth, kHeight, 24);
    larger.bmiHeader.biSizeImage = 1000;
    EXPECT_EQ(Read(0, 3, larger, 3 * kStride), 3);
    EXPECT_EQ(larger.bmiHeader.biSizeImage, 3 * kStride);

    // Rows padded to 2 bytes (as a device-dependent bitmap reports them) do not fit.
    Info tooSmall(kWidth, kHeight, 24);
    tooSmall.bmiHeader.biSizeImage = 3 * 15;
    SetLastError(0);
    EXPECT_EQ(Read(0, 3, tooSmall, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(tooSmall.bmiHeader.biSizeImage, 3u * 15u);
}

// Selection into a different context than the one passed to GetDIBits is enough to make the call
// fail. The expected error is ERROR_BUSY, not the parameter error of the other refusals, and the
// buffer stays untouched.
TEST_F(ReadBackLimits, RefusesABitmapStillSelected) {
    Dc holder;
    ASSERT_NE(SelectObject(holder, bitmap_), nullptr);
    Info info(kWidth, kHeight, 24);
    EXPECT_EQ(Read(0, 3, info, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
}

TEST_F(ReadBackLimits, RejectsBadRequests) {
    struct Case {
        const char* what;
        LONG width, height;
        WORD bpp, planes;
        DWORD compression, size;
        UINT start, lines, usage;
    };
    // Several values sit on a numeric edge: INT_MIN has no positive counterpart, INT_MAX pixels at
    // 32 bpp overflow a 32-bit row size, and UINT_MAX + 3 wraps round to 2, which would look like
    // a valid range. Start 3 is the first row past a bitmap of height 3.
    const Case cases[] = {
        {"2 bpp", kWidth, kHeight, 2, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"0 bpp", kWidth, kHeight, 0, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"compressed", kWidth, kHeight, 8, 1, 1, 40, 0, 3, DIB_RGB_COLORS},
        {"two planes", kWidth, kHeight, 24, 2, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"short header", kWidth, kHeight, 24, 1, BI_RGB, 12, 0, 3, DIB_RGB_COLORS},
        {"zero width", 0, kHeight, 24, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"negative width", -5, kHeight, 24, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"zero height", kWidth, 0, 24, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"most negative height", kWidth, INT_MIN, 24, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"huge width", INT_MAX, kHeight, 32, 1, BI_RGB, 40, 0, 3, DIB_RGB_COLORS},
        {"zero lines", kWidth, kHeight, 24, 1, BI_RGB, 40, 0, 0, DIB_RGB_COLORS},
        {"start past the top", kWidth, kHeight, 24, 1, BI_RGB, 40, 3, 3, DIB_RGB_COLORS},
        {"huge start", kWidth, kHeight, 24, 1, BI_RGB, 40, UINT_MAX, 3, DIB_RGB_COLORS},
        {"palette indices", kWidth, kHeight, 24, 1, BI_RGB, 40, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info(c.width, c.height, c.bpp);
        info.bmiHeader.biPlanes = c.planes;
        info.bmiHeader.biCompression = c.compression;
        info.bmiHeader.biSize = c.size;
        std::vector<BYTE> buffer(kStride * kHeight + 8, 0xAB);
        // Clears the error first; the cases expect the same code, so one left by the previous case
        // would otherwise satisfy the check.
        SetLastError(0);
        EXPECT_EQ(GetDIBits(dc_, bitmap_, c.start, c.lines, buffer.data(), info.get(), c.usage), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == 0xAB; }));
    }
    std::vector<BYTE> buffer(kStride * kHeight);
    EXPECT_EQ(GetDIBits(dc_, bitmap_, 0, 3, buffer.data(), nullptr, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A header wider than the bitmap gets black beyond the bitmap's right edge.
TEST_F(ReadBackLimits, ColumnsBeyondTheBitmapAreBlack) {
    Info info(kWidth + 2, kHeight, 24);
    std::vector<BYTE> buffer(DibStride(kWidth + 2, 24) * kHeight, 0xAB);
    ASSERT_EQ(GetDIBits(dc_, bitmap_, 0, kHeight, buffer.data(), info.get(), DIB_RGB_COLORS),
              kHeight);
    // Buffer row 0 is the bottom row, painted 30. Column 4 is the last real one; columns 5 and 6
    // must be overwritten with zeros, as the buffer was filled with 0xAB.
    EXPECT_EQ(DecodeDib(buffer.data(), kWidth - 1, 24, nullptr), RGB(30, 30, 30));
    EXPECT_EQ(DecodeDib(buffer.data(), kWidth, 24, nullptr), kBlack);
    EXPECT_EQ(DecodeDib(buffer.data(), kWidth + 1, 24, nullptr), kBlack);
}

// ---- Making bitmaps and describing them -----------------------------------------------------

TEST_F(StandinTest, DescriptionReportsTheStoredRowLength) {
    struct Case {
        bool section;
        LONG width, height;
        int bpp;
        LONG widthBytes;
    };
    const Case cases[] = {
        {true, 30, 30, 24, 92},  {true, 7, -5, 24, 24}, {true, 7, 5, 1, 4},
        {true, 9, 2, 4, 8},      {true, 5, 1, 16, 12},  {true, 3, 1, 32, 12},
        {false, 30, 30, 24, 90}, {false, 3, 2, 24, 10}, {false, 7, 1, 1, 2},
        {false, 9, 1, 4, 6},     {false, 5, 1, 16, 10}, {false, 17, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.bpp) + (c.section ? " section" : " device-dependent"));
        void* bits = nullptr;
        Obj<HBITMAP> bitmap(
            c.section ? MakeSection(c.width, c.height, static_cast<WORD>(c.bpp), {}, &bits)
                      : CreateBitmap(c.width, c.height, 1, static_cast<UINT>(c.bpp), nullptr));
        ASSERT_NE(bitmap.get(), nullptr);
        BITMAP record;
        // The non-zero fill makes sure that zero or null fields, such as bmType and bmBits, were
        // written by the call and not just left over.
        std::memset(&record, 0x5A, sizeof record);
        ASSERT_EQ(GetObjectA(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
        EXPECT_EQ(record.bmType, 0);
        EXPECT_EQ(record.bmWidth, c.width);
        EXPECT_EQ(record.bmHeight, c.height < 0 ? -c.height : c.height);
        EXPECT_EQ(record.bmWidthBytes, c.widthBytes);
        EXPECT_EQ(record.bmPlanes, 1);
        EXPECT_EQ(record.bmBitsPixel, c.bpp);
        // `bits` stays null for a device-dependent bitmap, so this one check expects the section's
        // pixel address or null according to the kind.
        EXPECT_EQ(record.bmBits, bits);
    }
}

TEST_F(StandinTest, DeviceDependentBitmapStartsFromTheGivenRowsTopFirst) {
    // 2 x 2 at 24 bpp: rows of 6 bytes, already even. Top row red, green; bottom blue, white.
    const BYTE rows[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    Obj<HBITMAP> bitmap(CreateBitmap(2, 2, 1, 24, rows));
    ASSERT_NE(bitmap.get(), nullptr);
    // No context takes a 24 bpp device-dependent bitmap: read it back top-down at 32 bpp.
    Info info(2, -2, 32);
    // Two pixels at 32 bpp are 8 bytes with no padding, so the second row starts at offset 8.
    std::array<BYTE, 16> read{};
    Dc dc;
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, 2, read.data(), info.get(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(DecodeDib(read.data(), 0, 32, nullptr), kRed);
    EXPECT_EQ(DecodeDib(read.data(), 1, 32, nullptr), kGreen);
    EXPECT_EQ(DecodeDib(read.data() + 8, 0, 32, nullptr), kBlue);
    EXPECT_EQ(DecodeDib(read.data() + 8, 1, 32, nullptr), kWhite);
}

// Two kinds of refusal are kept apart: a malformed request gives ERROR_INVALID_PARAMETER, while a
// well-formed one that is too big gives ERROR_NOT_ENOUGH_MEMORY. 100000 x 100000 at 32 bpp needs
// 40,000,000,000 bytes, beyond 32-bit arithmetic, and -INT_MAX is a valid top-down height because
// it can be negated.
TEST_F(StandinTest, SectionRejectsWhatItCannotMake) {
    struct Case {
        const char* what;
        LONG width, height;
        WORD bpp, planes;
        DWORD compression, size, clrUsed;
        UINT usage;
        bool section, offset;
        DWORD error;
    };
    constexpr DWORD kParam = ERROR_INVALID_PARAMETER;
    constexpr DWORD kMemory = ERROR_NOT_ENOUGH_MEMORY;
    const Case cases[] = {
        {"2 bpp", 4, 4, 2, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"0 bpp", 4, 4, 0, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"compressed", 4, 4, 8, 1, 1, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"two planes", 4, 4, 8, 2, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"short header", 4, 4, 8, 1, BI_RGB, 12, 0, DIB_RGB_COLORS, false, false, kParam},
        {"odd header size", 4, 4, 8, 1, BI_RGB, 41, 0, DIB_RGB_COLORS, false, false, kParam},
        {"zero width", 0, 4, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"negative width", -4, 4, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"zero height", 4, 0, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kParam},
        {"most negative height", 4, INT_MIN, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false,
         kParam},
        {"too many colours", 4, 4, 1, 1, BI_RGB, 40, 3, DIB_RGB_COLORS, false, false, kParam},
        {"palette indices", 4, 4, 8, 1, BI_RGB, 40, 0, 1, false, false, kParam},
        {"file mapping", 4, 4, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, true, false, kParam},
        {"offset", 4, 4, 24, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, true, kParam},
        {"huge", 100000, 100000, 32, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kMemory},
        {"largest", INT_MAX, -INT_MAX, 32, 1, BI_RGB, 40, 0, DIB_RGB_COLORS, false, false, kMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info info(c.width, c.height, c.bpp);
        info.bmiHeader.biPlanes = c.planes;
        info.bmiHeader.biCompression = c.compression;
        info.bmiHeader.biSize = c.size;
        info.bmiHeader.biClrUsed = c.clrUsed;
        int dummy = 0;
        // Starts non-null so that the check below proves a failed call sets the caller's pointer
        // to null. The same variable's address also serves as a non-null section handle in the
        // file mapping case.
        void* bits = &dummy;
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, info.get(), c.usage, &bits,
                                   c.section ? &dummy : nullptr, c.offset ? 4 : 0),
                  nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(bits, nullptr);
    }
    // Both the description and the output pointer are null here, so the failure path has to cope
    // with having no place to store the null address.
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Unlike a section, a device-dependent bitmap has no top-down form, so a negative height is an
// error here. The INT_MAX square is valid in form and fails for its size, with the memory error.
TEST_F(StandinTest, DeviceDependentBitmapRejectsWhatItCannotMake) {
    struct Case {
        int width, height;
        UINT planes, bpp;
        DWORD error;
    };
    const Case cases[] = {
        {0, 4, 1, 24, ERROR_INVALID_PARAMETER},  {4, 0, 1, 24, ERROR_INVALID_PARAMETER},
        {-4, 4, 1, 24, ERROR_INVALID_PARAMETER}, {4, -4, 1, 24, ERROR_INVALID_PARAMETER},
        {4, 4, 2, 24, ERROR_INVALID_PARAMETER},  {4, 4, 1, 2, ERROR_INVALID_PARAMETER},
        {4, 4, 1, 33, ERROR_INVALID_PARAMETER},  {INT_MAX, INT_MAX, 1, 32, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateBitmap(c.width, c.height, c.planes, c.bpp, nullptr), nullptr)
            << c.width << "x" << c.height << " planes " << c.planes << " bpp " << c.bpp;
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(StandinTest, NewContextDrawsOnAOnePixelBlackMonochromeBitmap) {
    Dc dc;
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 1), CLR_INVALID);
    // Monochrome: a colour maps to the nearer of black and white.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(200, 180, 190)), kWhite);
    EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
}

TEST_F(StandinTest, FillAcceptsAStockIndexPlusOneAndTheHollowBrush) {
    Obj<HBITMAP> bitmap(MakeSection(2, 2, 24));
    Dc dc;
    ASSERT_NE(SelectObject(dc, bitmap), nullptr);
    const RECT all{0, 0, 2, 2};
    // WHITE_BRUSH is 0, so adding 1 keeps the value from being a null handle.
    ASSERT_TRUE(FillRect(dc, &all, reinterpret_cast<HBRUSH>(WHITE_BRUSH + 1)));
    EXPECT_EQ(GetPixel(dc, 1, 1), kWhite);
    ASSERT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(128, 128, 128));
    // Must run after the grey fill: the call succeeds, and the grey still being there is what
    // shows that nothing was painted.
    ASSERT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(128, 128, 128)) << "the hollow brush paints nothing";
    EXPECT_FALSE(FillRect(dc, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
} // namespace standin_test
