/*
 * Builds test bitmaps whose picture is computed from pixel coordinates, reads them back through
 * GDI, and decodes saved BMP bytes so that the two can be compared. MakePicture chains the steps:
 * MakeBitmap, then Paint, or ReadThroughDib when the picture was given as initial bits. Because
 * ColourAt and FromBitsValue depend only on depth and position, expected values can be recomputed
 * anywhere. DecodeBmp returns colours in the same top-down order, so the vectors compare index by
 * index. Failures are reported without stopping the caller, which has to check what it got back.
 */
#include "bmp_test_support.h"

#include "bitmap_output.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace bmptest {
namespace {

// Black and white must stay first: at 1 bpp both ColourAt and the section's colour table use just
// the first two entries.
constexpr std::array<COLORREF, 8> kPrimaries = {
    RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(0, 0, 255), RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255),
};

RGBQUAD Quad(COLORREF c) {
    return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

} // namespace

// The initial-bits path uses the height as a row count, so it must be positive there; a negative
// height is for sections. The result is null when the creating call fails.
UniqueBitmap MakeBitmap(const Subject& s) {
    if (s.deviceDependent && s.fromBits) {
        // Rows padded to 2 bytes, top row first, in the bitmap's own format: FromBitsValue's
        // indices or 5-5-5 words at 16 bpp, blue-green-red at 24 and 32.
        const std::size_t stride =
            (static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.bpp) + 15) / 16 * 2;
        // Starts at zero because pixels below 8 bpp are ORed into place. Five pixels at 8 bpp give
        // a stride of (40 + 15) / 16 * 2 = 6 bytes, one of them padding.
        std::vector<BYTE> bits(stride * static_cast<std::size_t>(s.height), 0);
        for (int y = 0; y < s.height; ++y) {
            BYTE* row = bits.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < s.width; ++x) {
                const std::uint32_t v = FromBitsValue(s.bpp, x, y);
                const auto ux = static_cast<std::size_t>(x);
                if (s.bpp < 8) {
                    const std::size_t bit = ux * static_cast<std::size_t>(s.bpp);
                    // The leftmost pixel takes the highest bits: at 4 bpp, x = 0 shifts by 4 and x
                    // = 1 by 0 within the same byte.
                    row[bit / 8] |= static_cast<BYTE>(v << (8 - s.bpp - bit % 8));
                } else {
                    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bpp) / 8; ++i) {
                        row[ux * static_cast<std::size_t>(s.bpp) / 8 + i] =
                            static_cast<BYTE>(v >> (8 * i));
                    }
                }
            }
        }
        // CreateBitmap copies the bits, so the local vector may be freed on return.
        return UniqueBitmap(
            CreateBitmap(s.width, s.height, 1, static_cast<UINT>(s.bpp), bits.data()));
    }
    if (s.deviceDependent) {
        return UniqueBitmap(CreateBitmap(s.width, s.height, 1, static_cast<UINT>(s.bpp), nullptr));
    }
    if (s.bpp == 24) {
        return UniqueBitmap(Create24BitBitmap(s.width, s.height));
    }
    // A section with a colour table holding the colours ColourAt paints.
    struct {
        BITMAPINFOHEADER bmiHeader;
        // BITMAPINFO declares room for a single entry, but with biClrUsed left at zero
        // CreateDIBSection reads a full table, 256 entries at 8 bpp.
        RGBQUAD bmiColors[256];
    } bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = s.width;
    bmi.bmiHeader.biHeight = s.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(s.bpp);
    bmi.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t entries = TableEntries(s.bpp);
    // At 1 bpp the table size ends the loop after two entries, at 4 and 8 bpp the eight primaries
    // do, and the rest stay black. At 16 and 32 bpp nothing is filled.
    for (std::uint32_t i = 0; i < entries && i < kPrimaries.size(); ++i) {
        bmi.bmiColors[i] = Quad(kPrimaries[i]);
    }
    void* pvBits = nullptr;
    return UniqueBitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&bmi),
                                         DIB_RGB_COLORS, &pvBits, nullptr, 0));
}

// Neighbours in a row differ by 3 + y before the remainder, so some rows repeat a value: at 1 bpp,
// (0, 1) gives 5 % 2 = 1 and (1, 1) gives 9 % 2 = 1.
std::uint32_t FromBitsValue(int bpp, int x, int y) {
    switch (bpp) {
    case 1:
    case 4:
        return static_cast<std::uint32_t>(x * 3 + y * 5 + x * y) % (1u << bpp);
    case 8: {
        // The entries every 8 bpp device palette fixes: the first and the last ten.
        const auto i = static_cast<std::uint32_t>(x * 3 + y * 5 + x * y) % 20;
        // Remainders 10 to 19 move up to 246 to 255; (2, 1) gives 13 and so entry 249.
        return i < 10 ? i : 236 + i;
    }
    case 16: {
        const COLORREF c = ColourAt(24, x, y);
        // Each channel loses its low three bits. At (1, 0) the colour is (9, 2, 105), which packs
        // as 1 << 10 | 0 << 5 | 13 = 1037.
        return (GetRValue(c) >> 3u) << 10 | (GetGValue(c) >> 3u) << 5 | GetBValue(c) >> 3u;
    }
    default: {
        const COLORREF c = ColourAt(24, x, y);
        // A COLORREF keeps red in its low byte while the pixel needs blue there, so the channels
        // are swapped: (0, 0) gives 0x010264.
        return static_cast<std::uint32_t>(GetBValue(c)) | GetGValue(c) << 8 | GetRValue(c) << 16;
    }
    }
}

COLORREF ColourAt(int bpp, int x, int y) {
    if (bpp <= 8) {
        const int n = bpp == 1 ? 2 : static_cast<int>(kPrimaries.size());
        return kPrimaries[static_cast<std::size_t>((x * 3 + y * 5 + x * y) % n)];
    }
    // Red and green wrap every 32 pixels, but blue moves on with both: 32 pixels to the right of
    // (0, 0), red is 1 again while blue has gone from 100 to 4.
    return RGB((x * 8 + 1) & 0xFF, (y * 8 + 2) & 0xFF, (x * 5 + y * 3 + 100) & 0xFF);
}

std::vector<COLORREF> Paint(HBITMAP hbm, int bpp, int width, int height) {
    std::vector<COLORREF> read;
    UniqueDc dc(CreateCompatibleDC(nullptr));
    if (dc == nullptr) {
        ADD_FAILURE() << "CreateCompatibleDC failed";
        return read;
    }
    HGDIOBJ old = SelectObject(dc.get(), hbm);
    if (old == nullptr) {
        ADD_FAILURE() << "SelectObject failed";
        return read;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SetPixel(dc.get(), x, y, ColourAt(bpp, x, y));
        }
    }
    // Reading starts after the whole picture is painted, so a pixel overwritten by a later
    // SetPixel is noticed too.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc.get(), x, y);
            if (!SameColour(bpp, ColourAt(bpp, x, y), c)) {
                ADD_FAILURE() << "painted pixel (" << x << ", " << y << ") did not stick";
            }
            // Keeps the colour read, not the one painted, since a 16 bpp bitmap cannot hold the
            // low three bits of a channel.
            read.push_back(c);
        }
    }
    SelectObject(dc.get(), old); // the writer needs the bitmap selected into no context
    return read;
}

std::vector<COLORREF> MakePicture(const Subject& s, UniqueBitmap& hbm) {
    hbm = MakeBitmap(s);
    if (hbm == nullptr) {
        ADD_FAILURE() << s.label << ": the bitmap was not made";
        return {};
    }
    // The sign only tells the row order; drawing and reading need the count.
    const int rows = s.height < 0 ? -s.height : s.height;
    if (!s.fromBits) {
        return Paint(hbm.get(), s.bpp, s.width, rows);
    }
    return ReadThroughDib(hbm.get(), s.bpp, s.width, rows);
}

std::vector<COLORREF> ReadThroughDib(HBITMAP hbm, int bpp, int width, int height) {
    std::vector<COLORREF> colours;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels are already multiples of 4 bytes, so there is no padding to allow for.
    std::vector<BYTE> pixels(4 * static_cast<std::size_t>(width) *
                             static_cast<std::size_t>(height));
    UniqueDc dc(CreateCompatibleDC(nullptr));
    // GetDIBits needs a bitmap that is selected into no context, so this one is never selected
    // here. Fewer lines than asked for count as a failure.
    if (dc == nullptr || GetDIBits(dc.get(), hbm, 0, static_cast<UINT>(height), pixels.data(),
                                   &info, DIB_RGB_COLORS) != height) {
        ADD_FAILURE() << "the bitmap did not read back";
        return colours;
    }
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        colours.push_back(RGB(pixels[i + 2], pixels[i + 1], pixels[i]));
    }
    // Pixels given different values must read back different colours, and the true-colour
    // ones exactly as given, so that a blank bitmap cannot make a decode test pass.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colours[static_cast<std::size_t>(y * width + x)];
            if (bpp >= 24 && c != ColourAt(24, x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not as given";
            }
            // Neighbours are compared only where their given values differ, because FromBitsValue
            // can repeat along a row.
            if (x > 0 && FromBitsValue(bpp, x, y) != FromBitsValue(bpp, x - 1, y) &&
                c == colours[static_cast<std::size_t>(y * width + x - 1)]) {
                ADD_FAILURE() << "pixels (" << x - 1 << ", " << y << ") and (" << x << ", " << y
                              << ") were given different values but read back alike";
            }
        }
    }
    return colours;
}

// The mask keeps the top five bits of each channel. Full intensity may be read as 255 while
// DecodeBmp yields 31 << 3 = 248; both mask to 248.
bool SameColour(int bpp, COLORREF read, COLORREF decoded) {
    return bpp == 16 ? (read & 0xF8F8F8) == (decoded & 0xF8F8F8) : read == decoded;
}

// Thirteen pixels at 24 bpp are 312 bits, giving (312 + 31) / 32 * 4 = 40 bytes, one of them
// padding.
std::uint64_t PaddedRow(std::uint64_t width, int bpp) {
    return (width * static_cast<std::uint64_t>(bpp) + 31) / 32 * 4;
}

std::uint32_t TableEntries(int bpp) {
    return bpp < 16 ? std::uint32_t{1} << bpp : 0;
}

std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t o) {
    return static_cast<std::uint16_t>(b.at(o) | b.at(o + 1) << 8);
}

// The upper half is widened to unsigned before the shift, so a set top bit never lands in the sign
// of an int.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return static_cast<std::uint32_t>(Le16(b, o)) | static_cast<std::uint32_t>(Le16(b, o + 2))
                                                        << 16;
}

// A file that cannot be opened gives an empty vector and no failure here; DecodeBmp then reports
// it as too short.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& contents) {
    // The temporary stream is closed at the end of the statement, so the contents are written out
    // before the caller goes on. Existing contents are replaced.
    std::ofstream(path, std::ios::binary) << contents;
}

std::vector<COLORREF> DecodeBmp(const std::vector<std::uint8_t>& f) {
    std::vector<COLORREF> out;
    if (f.size() < 54) {
        ADD_FAILURE() << "file of " << f.size() << " bytes is shorter than its headers";
        return out;
    }
    const std::uint32_t offBits = Le32(f, 10);
    const auto width = static_cast<std::int32_t>(Le32(f, 18));
    const auto height = static_cast<std::int32_t>(Le32(f, 22));
    const int bpp = Le16(f, 28);
    // Widened before negating, since the lowest 32-bit height has no positive counterpart in 32
    // bits.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    const std::uint64_t row = PaddedRow(static_cast<std::uint64_t>(width), bpp);
    // The width is tested first because a negative one has already turned the row length into a
    // meaningless huge number.
    if (width <= 0 || offBits + row * static_cast<std::uint64_t>(rows) > f.size()) {
        ADD_FAILURE() << "pixel rows run past the end of the file";
        return out;
    }
    auto tableColour = [&](std::uint32_t index) {
        // The table follows the info header, whose own size is stored at offset 14. With a 40-byte
        // header, entry 3 starts at 14 + 40 + 12 = 66.
        const std::size_t entry = 14 + Le32(f, 14) + 4 * std::size_t{index};
        return RGB(f.at(entry + 2), f.at(entry + 1), f.at(entry));
    };
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::int64_t fileRow = height > 0 ? rows - 1 - y : y; // bottom-up when positive
        const std::uint8_t* p = f.data() + offBits + static_cast<std::uint64_t>(fileRow) * row;
        for (std::int32_t x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            switch (bpp) {
            case 1:
                out.push_back(tableColour((p[ux / 8] >> (7 - ux % 8)) & 1));
                break;
            case 4:
                out.push_back(tableColour((p[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0xF));
                break;
            case 8:
                out.push_back(tableColour(p[ux]));
                break;
            case 16: {
                const unsigned v = p[2 * ux] | p[2 * ux + 1] << 8;
                // The low three bits stay zero here, which is why 16 bpp results are compared
                // through SameColour.
                out.push_back(RGB(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3));
                break;
            }
            case 24:
                out.push_back(RGB(p[3 * ux + 2], p[3 * ux + 1], p[3 * ux]));
                break;
            case 32:
                out.push_back(RGB(p[4 * ux + 2], p[4 * ux + 1], p[4 * ux]));
                break;
            default:
                ADD_FAILURE() << "no decoder for " << bpp << " bpp";
                return {};
            }
        }
    }
    return out;
}

void ScratchDirTest::SetUp() {
    std::random_device random;
    const std::string name = "morv-bmp-" + std::to_string(random()) + std::to_string(random());
    dir_ = std::filesystem::temp_directory_path() / name;
    // An existing directory of that name makes this fail, so two tests never share one.
    ASSERT_TRUE(std::filesystem::create_directory(dir_)) << dir_;
}

void ScratchDirTest::TearDown() {
    std::error_code ignored;
    // The error-code form does not throw when removal fails. Symbolic links are removed without
    // following them, so a link's target stays.
    std::filesystem::remove_all(dir_, ignored);
}

} // namespace bmptest
