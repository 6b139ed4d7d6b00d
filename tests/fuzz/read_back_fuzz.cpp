// Fuzz target: GetDIBits's format conversions. The input describes a source bitmap (as
// MakeBitmap reads it), the context passed, and a read-back header, row range and buffer with any
// field values. The buffer is exactly as large as the header's image size says (or, with an image
// size of 0, as the rows asked need), and the record exactly holds the header and the table its
// depth allows, so that any write or read beyond either is seen. A read that succeeds must give
// the rows asked, in the header's format and row order, with the bitmap's colours.
//
// Input: bitmap; context (1 byte: 0 a valid one, 1 null, 2 deleted, 3 a brush, 4 and up valid);
// flags (1 byte: bit 0 the bitmap still selected, bit 1 no pixel buffer, bit 2 usage as read,
// bit 3 planes as read, bit 4 compression as read); header size choice (1 byte: 40, 108, 124 or
// 4 bytes as read); width, height (4 bytes each); bit count (2 bytes); image size (4 bytes);
// colours used (4 bytes); then the fields the flags ask for; start row, row count (4 bytes each).
#include "fuzz_support.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

using namespace morvfuzz;

namespace {

constexpr std::uint8_t kSentinel = 0xA5;

int Distance(COLORREF a, COLORREF b) {
    const int dr = GetRValue(a) - GetRValue(b);
    const int dg = GetGValue(a) - GetGValue(b);
    const int db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// Colour of column x of a row in `bpp` format, with `table` for 8 bits or fewer.
COLORREF ColourAt(const std::uint8_t* row, int x, int bpp, const RGBQUAD* table) {
    const auto ux = static_cast<std::size_t>(x);
    std::uint32_t index = 0;
    switch (bpp) {
    case 1:
        index = row[ux / 8] >> (7 - ux % 8) & 1;
        break;
    case 4:
        index = row[ux / 2] >> (ux % 2 == 0 ? 4 : 0) & 0xF;
        break;
    case 8:
        index = row[ux];
        break;
    case 16: {
        const std::uint32_t v = row[2 * ux] | row[2 * ux + 1] << 8;
        return RGB(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    }
    default: {
        const std::size_t at = ux * static_cast<std::size_t>(bpp / 8);
        return RGB(row[at + 2], row[at + 1], row[at]);
    }
    }
    return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
}

bool Supported(unsigned bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const MadeBitmap made = MakeBitmap(in);
    Gdi owner(made.handle); // declared before the contexts: released by them first
    Dc holder;
    Dc dc;
    Dc deletedDc;
    DeleteDC(deletedDc.get());
    Gdi brush(CreateSolidBrush(RGB(1, 2, 3)));

    const std::uint8_t context = in.U8();
    const std::uint8_t flags = in.U8();
    const std::uint8_t sizeChoice = in.U8();
    BITMAPINFOHEADER h{};
    h.biSize = sizeChoice % 4 == 0   ? 40
               : sizeChoice % 4 == 1 ? 108
               : sizeChoice % 4 == 2 ? 124
                                     : in.U32();
    h.biWidth = in.I32();
    h.biHeight = in.I32();
    h.biBitCount = in.U16();
    h.biSizeImage = in.U32();
    h.biClrUsed = in.U32();
    h.biPlanes = (flags & 8) != 0 ? in.U16() : 1;
    h.biCompression = (flags & 16) != 0 ? in.U32() : BI_RGB;
    const UINT usage = (flags & 4) != 0 ? in.U32() : DIB_RGB_COLORS;
    const UINT start = in.U32();
    const UINT lines = in.U32();
    const bool selected = (flags & 1) != 0 && made.handle != nullptr && Selectable(made);
    const bool noBuffer = (flags & 2) != 0;

    HDC hdc = dc.get();
    bool goodContext = true;
    switch (context) {
    case 1:
        hdc = nullptr;
        goodContext = false;
        break;
    case 2:
        hdc = deletedDc.get();
        goodContext = false;
        break;
    case 3:
        hdc = static_cast<HDC>(brush.get());
        goodContext = false;
        break;
    default:
        break;
    }

    BITMAP bm{};
    std::vector<COLORREF> pixels;
    if (made.handle != nullptr) {
        FUZZ_CHECK(GetObjectA(made.handle, sizeof bm, &bm) == sizeof bm);
        if (std::uint64_t{static_cast<std::uint32_t>(bm.bmWidth)} *
                static_cast<std::uint32_t>(bm.bmHeight) <=
            4096) {
            pixels = PixelsOf(made.handle, bm.bmWidth, bm.bmHeight);
        }
        if (selected) {
            FUZZ_CHECK(SelectObject(holder.get(), made.handle) != nullptr);
        }
    }

    // What the call is documented to do with this request.
    const bool knownSize = h.biSize == 40 || h.biSize == 108 || h.biSize == 124;
    const bool validHeader = knownSize && h.biPlanes == 1 && h.biCompression == BI_RGB &&
                             Supported(h.biBitCount) && h.biWidth > 0 && h.biHeight != 0 &&
                             h.biHeight != INT_MIN;
    const bool valid = made.handle != nullptr && goodContext && !selected && validHeader &&
                       usage == DIB_RGB_COLORS;
    const std::uint64_t headerRows = h.biHeight < 0
                                         ? static_cast<std::uint64_t>(-std::int64_t{h.biHeight})
                                         : static_cast<std::uint64_t>(h.biHeight);
    const std::uint64_t available = made.handle != nullptr && start < static_cast<UINT>(bm.bmHeight)
                                        ? static_cast<UINT>(bm.bmHeight) - start
                                        : 0;
    const std::uint64_t rows = std::min({std::uint64_t{lines}, available, headerRows});
    const std::uint64_t stride =
        validHeader ? RowBytes(static_cast<std::uint32_t>(h.biWidth), h.biBitCount, 4) : 0;
    const std::uint64_t bytes = stride * rows;
    // The buffer a caller would give: as large as the image size says, else as the rows need.
    // Within a run's memory: a larger image size is lowered, and a larger need is stated as an
    // image size the rows do not fit, which the call must refuse.
    if (h.biSizeImage > kMaxMadeBytes || (h.biSizeImage == 0 && bytes > kMaxMadeBytes)) {
        h.biSizeImage = static_cast<DWORD>(kMaxMadeBytes);
    }
    const DWORD sizeImageBefore = h.biSizeImage;
    const std::uint64_t bufferBytes = h.biSizeImage != 0 ? h.biSizeImage : bytes;
    const bool fits =
        rows > 0 && bytes <= kRefusedBytes && (h.biSizeImage == 0 || bytes <= h.biSizeImage);

    const std::size_t headerBytes = knownSize ? h.biSize : sizeof(BITMAPINFOHEADER);
    const std::size_t tableBytes =
        Supported(h.biBitCount) && h.biBitCount <= 8 ? (std::size_t{4} << h.biBitCount) : 0;
    std::vector<std::uint32_t> record((headerBytes + tableBytes + 3) / 4, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(record.data());
    std::memcpy(record.data(), &h, sizeof h);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferBytes), kSentinel);

    SetLastError(0);
    const int result = GetDIBits(hdc, static_cast<HBITMAP>(made.handle), start, lines,
                                 noBuffer ? nullptr : buffer.data(), info, usage);
    const BITMAPINFOHEADER& after = info->bmiHeader;
    if (!valid || !fits) {
        if (noBuffer && valid) {
            // Without a buffer only the header is filled; a refusal is allowed as well.
            FUZZ_CHECK(result == 0 || static_cast<std::uint64_t>(result) == rows);
        } else {
            FUZZ_CHECK(result == 0);
        }
        if (result == 0) {
            FUZZ_CHECK(GetLastError() != 0);
            if (selected && goodContext && validHeader && usage == DIB_RGB_COLORS) {
                FUZZ_CHECK(GetLastError() == ERROR_BUSY);
            }
        }
        for (std::uint8_t b : buffer) {
            FUZZ_CHECK(b == kSentinel);
        }
        return 0;
    }
    FUZZ_CHECK(static_cast<std::uint64_t>(result) == rows);
    FUZZ_CHECK(after.biSizeImage == bytes);
    FUZZ_CHECK(sizeImageBefore == 0 || after.biSizeImage <= sizeImageBefore);
    FUZZ_CHECK(after.biWidth == h.biWidth && after.biHeight == h.biHeight &&
               after.biBitCount == h.biBitCount);
    const auto* table = reinterpret_cast<const RGBQUAD*>(
        reinterpret_cast<const std::uint8_t*>(record.data()) + headerBytes);
    if (h.biBitCount == 1) {
        FUZZ_CHECK(table[0].rgbRed == 0 && table[0].rgbGreen == 0 && table[0].rgbBlue == 0);
        FUZZ_CHECK(table[1].rgbRed == 255 && table[1].rgbGreen == 255 && table[1].rgbBlue == 255);
    }
    if (noBuffer) {
        return 0;
    }
    for (std::size_t i = static_cast<std::size_t>(bytes); i < buffer.size(); ++i) {
        FUZZ_CHECK(buffer[i] == kSentinel);
    }
    if (pixels.empty()) {
        return 0;
    }
    const int bpp = h.biBitCount;
    const std::size_t entries = tableBytes / 4;
    const bool topDown = h.biHeight < 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
        // Row i counts from the bitmap's bottom, from `start` on.
        const auto y = static_cast<int>(static_cast<std::uint64_t>(bm.bmHeight) - 1 - (start + i));
        const std::uint8_t* row = buffer.data() + (topDown ? rows - 1 - i : i) * stride;
        // The bitmap's columns and a few beyond them (black) are compared.
        const int columns = std::min<int>(h.biWidth, bm.bmWidth + 9);
        for (int x = 0; x < columns; ++x) {
            const COLORREF want =
                x < bm.bmWidth
                    ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.bmWidth) +
                             static_cast<std::size_t>(x)]
                    : RGB(0, 0, 0);
            const COLORREF got = ColourAt(row, x, bpp, table);
            if (bpp == 16) {
                FUZZ_CHECK((got & 0xF8F8F8) == (want & 0xF8F8F8));
            } else if (bpp <= 8) {
                int best = INT_MAX;
                for (std::size_t e = 0; e < entries; ++e) {
                    best = std::min(best, Distance(want, RGB(table[e].rgbRed, table[e].rgbGreen,
                                                             table[e].rgbBlue)));
                }
                FUZZ_CHECK(Distance(want, got) == best);
            } else {
                FUZZ_CHECK(got == want);
            }
        }
    }
    // Reading leaves the bitmap as it was.
    FUZZ_CHECK(PixelsOf(made.handle, bm.bmWidth, bm.bmHeight) == pixels);
    return 0;
}
