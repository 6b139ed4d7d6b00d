// The canvas maker and the BMP writer driven through the platform operations only: file layout,
// colour tables, row order, device-dependent bitmaps, repeated saves and the failures the
// operating system makes on its own.
#include "bitmap_output.h"
#include "bmp_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace bmptest;
namespace fs = std::filesystem;

// ---- Create24BitBitmap ---------------------------------------------------------------------

struct CanvasSize {
    LONG width;
    // A negative height asks for a top-down section, whose first row in memory is the top one.
    LONG height;
    LONG widthBytes; // as the platform reports a 24-bit section's rows: padded to 4 bytes
};

class CanvasMakerTest : public ::testing::TestWithParam<CanvasSize> {};

// Runs once for each size below. GetObjectA returns the number of bytes it stored, so the assert
// on its result must come before the field checks: after a failure bm would hold only its zeros.
TEST_P(CanvasMakerTest, MakesA24BitSectionOfTheAskedSize) {
    const CanvasSize p = GetParam();
    UniqueBitmap hbm(Create24BitBitmap(p.width, p.height));
    ASSERT_NE(hbm, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(hbm.get(), sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, p.width);
    // The platform reports the height without its sign: the case 4 x -3 comes back as 3 rows.
    EXPECT_EQ(bm.bmHeight, p.height < 0 ? -p.height : p.height);
    EXPECT_EQ(bm.bmWidthBytes, p.widthBytes);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    EXPECT_NE(bm.bmBits, nullptr) << "a section bitmap has its pixels in memory";
}

// At 3 bytes a pixel the widths need different padding: 30 pixels take 90 bytes, padded to 92; 13
// take 39, padded to 40; 1 takes 3, padded to 4; and 4 take 12, which need none.
INSTANTIATE_TEST_SUITE_P(Sizes, CanvasMakerTest,
                         ::testing::Values(CanvasSize{30, 30, 92}, CanvasSize{13, 7, 40},
                                           CanvasSize{1, 1, 4}, CanvasSize{4, -3, 12}));

TEST(CanvasMaker, ReturnsNullWhenThePlatformRefusesTheSize) {
    // Zero in either direction and a negative width are refused. A negative height is not listed
    // here because it is a valid request for a top-down section.
    for (const auto& [width, height] : {std::pair<LONG, LONG>{0, 30}, {30, 0}, {-30, 30}}) {
        UniqueBitmap hbm(Create24BitBitmap(width, height));
        EXPECT_EQ(hbm, nullptr) << width << " x " << height;
    }
}

// ---- The runner's canvas, field by field ----------------------------------------------------

class RunnerCanvasTest : public ScratchDirTest {};

TEST_F(RunnerCanvasTest, FileHasEveryFieldAndStartsWithTheBottomRow) {
    UniqueBitmap hbm(Create24BitBitmap(30, 30));
    ASSERT_NE(hbm, nullptr);
    // The colours are indexed row by row from the top, so pixel (x, y) is at y * 30 + x. The row
    // check and the full decode below both rely on that order.
    const std::vector<COLORREF> read = Paint(hbm.get(), 24, 30, 30);
    const std::string path = PathOf("ka1.bmp");
    ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));

    const std::vector<std::uint8_t> f = ReadBytes(path);
    // 14 bytes of file header, 40 of info header, then 30 rows of 92 bytes: 2814 in all. The
    // assert is fatal because the reads below index into the bytes without checking the length.
    ASSERT_EQ(f.size(), 54u + 30u * 92u);
    struct Field {
        const char* name;
        std::size_t offset;
        // Size of the field in bytes, 2 or 4; it selects the 16-bit or the 32-bit read below.
        int width;
        std::uint32_t value;
    };
    // The entries follow one another without a gap from offset 0 to 54, so each header byte is
    // compared with an expected value.
    const Field fields[] = {
        {"type", 0, 2, 0x4D42},
        {"file size", 2, 4, 54 + 30 * 92},
        {"reserved 1", 6, 2, 0},
        {"reserved 2", 8, 2, 0},
        {"offset of pixels", 10, 4, 54},
        {"header size", 14, 4, 40},
        {"width", 18, 4, 30},
        {"height", 22, 4, 30},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24},
        {"compression", 30, 4, 0},
        {"image size", 34, 4, 30 * 92},
        {"x resolution", 38, 4, 0},
        {"y resolution", 42, 4, 0},
        {"colours used", 46, 4, 0},
        {"colours important", 50, 4, 0},
    };
    for (const Field& field : fields) {
        const std::uint32_t actual =
            field.width == 2 ? Le16(f, field.offset) : Le32(f, field.offset);
        EXPECT_EQ(actual, field.value) << field.name << " at offset " << field.offset;
    }
    // The first row in the file is the canvas's bottom row (y = 29), blue-green-red.
    for (int x = 0; x < 30; ++x) {
        const COLORREF c = read[29 * 30 + static_cast<std::size_t>(x)];
        // Pixel x = 29 occupies bytes 141 to 143; the two padding bytes of the row follow it.
        const std::size_t p = 54 + 3 * static_cast<std::size_t>(x);
        EXPECT_EQ(RGB(f[p + 2], f[p + 1], f[p]), c) << "file row 0, x = " << x;
    }
    EXPECT_EQ(DecodeBmp(f), read);
}

// ---- Layout for every depth and kind of bitmap -----------------------------------------------

class LayoutTest : public ScratchDirTest, public ::testing::WithParamInterface<Subject> {};

// The expected sizes are computed from the subject's width and depth, not from the row length the
// bitmap reports, because that length is shorter for device-dependent bitmaps. For Canvas24, 9
// pixels take 27 bytes, padded to 28, and 5 rows make an image of 140.
TEST_P(LayoutTest, HeadersSizesAndPixelsFollowTheBitmap) {
    const Subject s = GetParam();
    UniqueBitmap hbm;
    const std::vector<COLORREF> read = MakePicture(s, hbm);
    ASSERT_NE(hbm, nullptr);
    const LONG rows = s.height < 0 ? -s.height : s.height;
    if (s.deviceDependent) {
        // The case only shows something when the reported row differs from the written one.
        BITMAP bm{};
        ASSERT_NE(GetObjectA(hbm.get(), sizeof bm, &bm), 0);
        // For Ddb1, 33 pixels of 1 bit need 5 bytes: the bitmap reports 6 and the file needs 8. A
        // width for which both paddings agree stops the test here instead of letting it pass
        // without showing anything.
        ASSERT_LT(static_cast<std::uint64_t>(bm.bmWidthBytes), PaddedRow(s.width, s.bpp));
    }
    const std::string path = PathOf("out.bmp");
    ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));

    const std::vector<std::uint8_t> f = ReadBytes(path);
    ASSERT_GE(f.size(), 54u);
    // A colour table entry takes 4 bytes.
    const std::uint32_t table = 4 * TableEntries(s.bpp);
    const auto image = static_cast<std::uint32_t>(PaddedRow(s.width, s.bpp) * rows);
    EXPECT_EQ(Le16(f, 0), 0x4D42);
    EXPECT_EQ(Le32(f, 2), f.size()) << "file size field";
    EXPECT_EQ(Le32(f, 10), 54 + table) << "offset of pixels";
    EXPECT_EQ(Le32(f, 18), static_cast<std::uint32_t>(s.width));
    EXPECT_EQ(Le32(f, 22), static_cast<std::uint32_t>(rows)) << "rows are written bottom-up";
    EXPECT_EQ(Le16(f, 28), s.bpp);
    EXPECT_EQ(Le32(f, 30), 0u) << "compression";
    EXPECT_EQ(Le32(f, 34), image) << "image size";
    EXPECT_EQ(f.size(), 54 + table + image);

    // Each row's padding bytes, behind its pixel bits, are zero.
    const std::uint64_t row = PaddedRow(s.width, s.bpp);
    // Pixel bits rounded up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2, so bytes 2 and
    // 3 of the 4-byte row are checked. Unused bits inside the last pixel byte are not.
    const std::uint64_t pixels = (static_cast<std::uint64_t>(s.width) * s.bpp + 7) / 8;
    for (LONG y = 0; y < rows; ++y) {
        for (std::uint64_t i = pixels; i < row; ++i) {
            EXPECT_EQ(f[54 + table + static_cast<std::size_t>(y * row + i)], 0)
                << "file row " << y << ", byte " << i;
        }
    }

    const std::vector<COLORREF> decoded = DecodeBmp(f);
    // Fatal, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(decoded.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        ASSERT_TRUE(SameColour(s.bpp, read[i], decoded[i]))
            << "pixel (" << i % static_cast<std::size_t>(s.width) << ", "
            << i / static_cast<std::size_t>(s.width) << "): read " << std::hex << read[i]
            << ", decoded " << decoded[i];
    }
}

// Apart from Section32, each width leaves padding at the end of its row, which gives the zero
// check something to read. Keep that when changing a width: 8 pixels of 24 bits fill exactly 24
// bytes and would leave that loop empty.
const Subject kLayoutSubjects[] = {
    {"Section1", 1, 9, 5, false},
    {"Section4", 4, 9, 5, false},
    {"Section8", 8, 9, 5, false},
    {"Section16", 16, 9, 5, false},
    {"Canvas24", 24, 9, 5, false},
    {"Section32", 32, 9, 5, false},
    {"TopDownCanvas", 24, 7, -5, false},
    // Device-dependent bitmaps report rows padded to 2 bytes; the file's are padded to 4.
    {"Ddb1", 1, 33, 3, true},
    // The colour ones no context takes are made from initial bits.
    {"Ddb4FromBits", 4, 9, 3, true, true},
    {"Ddb8FromBits", 8, 5, 3, true, true},
    {"Ddb16FromBits", 16, 3, 4, true, true},
    {"Ddb24FromBits", 24, 7, 5, true, true},
};

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Bitmaps, LayoutTest, ::testing::ValuesIn(kLayoutSubjects),
                         [](const auto& row) { return std::string(row.param.label); });

// ---- Saving again ------------------------------------------------------------------------------

class SaveAgainTest : public ScratchDirTest {};

TEST_F(SaveAgainTest, ReplacesTheFileWithTheSameBytesAndClearsTheLastError) {
    UniqueBitmap hbm(Create24BitBitmap(13, 7));
    ASSERT_NE(hbm, nullptr);
    Paint(hbm.get(), 24, 13, 7);
    const std::string path = PathOf("again.bmp");
    ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));
    const std::vector<std::uint8_t> first = ReadBytes(path);
    // Replacing a file makes the creation report ERROR_ALREADY_EXISTS; the writer still ends
    // with 0, whatever the code held before.
    for (DWORD before :
         {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_ALREADY_EXISTS}, DWORD{0xFFFFFFFF}}) {
        SetLastError(before);
        EXPECT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));
        // Read before the file is, since reading it may change the last-error code.
        EXPECT_EQ(GetLastError(), 0u) << "held " << before << " before";
        EXPECT_EQ(ReadBytes(path), first);
    }
}

// ---- Failures the operating system makes ------------------------------------------------------

class OsFailureTest : public ScratchDirTest {};

TEST_F(OsFailureTest, AHandleWithoutDescriptionLeavesTheFileAndTheCodeAsThePlatformLeftThem) {
    UniqueDc dc(CreateCompatibleDC(nullptr));
    // Held as a plain handle because the test deletes the bitmap itself and then needs the stale
    // value.
    HBITMAP deleted = Create24BitBitmap(4, 4);
    ASSERT_TRUE(DeleteObject(deleted));
    const std::string path = PathOf("old.bmp");
    // Opening the file for replacement would already empty it, so the surviving text shows that
    // the bitmap is queried before the file is touched.
    WriteBytes(path, "old contents");
    const std::pair<const char*, HANDLE> handles[] = {
        {"null", nullptr}, {"deleted bitmap", deleted}, {"device context", dc.get()}};
    for (const auto& [label, handle] : handles) {
        constexpr DWORD marker = 0x2A2A;
        BITMAP bm;
        SetLastError(marker);
        // Asks the platform directly which code it leaves for this handle. Starting both calls
        // from the same marker makes the comparison hold even where the platform leaves the code
        // unchanged.
        ASSERT_EQ(GetObjectA(handle, sizeof bm, &bm), 0) << label;
        const DWORD platformCode = GetLastError();

        SetLastError(marker);
        EXPECT_FALSE(SaveBitmapToFile(path.c_str(), static_cast<HBITMAP>(handle))) << label;
        EXPECT_EQ(GetLastError(), platformCode) << label;
        const std::vector<std::uint8_t> old = ReadBytes(path);
        EXPECT_EQ(std::string(old.begin(), old.end()), "old contents") << label;
    }
}

struct CreationFailure {
    const char* label;
    const char* name; // relative to the scratch directory
    DWORD error;
};

// The scratch fixture already brings in the test base class, so only the parameter interface is
// added; TestWithParam would bring in a second one.
class CreationFailureTest : public ScratchDirTest,
                            public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, ReturnsFalseWithTheCreationsCodeAndCreatesNothing) {
    const CreationFailure p = GetParam();
    // Made for both cases, so the count of one entry below holds whichever name is tried.
    fs::create_directory(dir_ / "existing-dir");
    UniqueBitmap hbm(Create24BitBitmap(5, 5));
    ASSERT_NE(hbm, nullptr);
    const std::string path = PathOf(p.name);

    SetLastError(0);
    EXPECT_FALSE(SaveBitmapToFile(path.c_str(), hbm.get()));
    EXPECT_EQ(GetLastError(), p.error);
    // Nothing was made: the scratch directory still holds only the empty directory.
    const auto entries = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    EXPECT_EQ(entries, 1);
    // The count alone would not notice the directory being replaced by a file of the same name,
    // nor a file made inside it, because the iterator does not descend.
    EXPECT_TRUE(fs::is_directory(dir_ / "existing-dir"));
    EXPECT_TRUE(fs::is_empty(dir_ / "existing-dir"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreationFailureTest,
    ::testing::Values(CreationFailure{"InMissingDirectory", "missing-dir/out.bmp",
                                      ERROR_PATH_NOT_FOUND},
                      CreationFailure{"NameIsADirectory", "existing-dir", ERROR_ACCESS_DENIED}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
