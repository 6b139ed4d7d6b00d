// Bitmaps and raster operations: pixel formats, fixed palettes, section and device-dependent
// bitmaps, read-back in another format, rectangle fills and single pixels.
//
// Pixel layouts (the platform's): 1 bpp most significant bit first; 4 bpp high nibble first;
// 8 bpp one palette index a byte; 16 bpp a little-endian word 0RRRRRGGGGGBBBBB (5-5-5);
// 24 bpp blue, green, red; 32 bpp blue, green, red, unused (stored as 0).
#include "gdi/internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>

namespace standin {
namespace {

// The largest pixel store the stand-in makes or fills: sizes must fit the 32-bit signed fields
// (bmWidthBytes, biSizeImage as the writer uses it) in which callers receive them.
constexpr std::uint64_t kMaxPixelBytes = 0x7FFFFFFF;

bool SupportedDepth(unsigned bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Bytes per row with rows padded to `align` bytes, computed without overflow (width <= 2^31,
// bpp <= 32, so the product fits in 64 bits).
std::uint64_t RowBytes(std::uint64_t width, unsigned bpp, unsigned align) {
    const std::uint64_t bits = width * bpp;
    const std::uint64_t alignBits = std::uint64_t{align} * 8;
    return (bits + alignBits - 1) / alignBits * align;
}

constexpr RGBQUAD Quad(BYTE r, BYTE g, BYTE b) {
    return RGBQUAD{b, g, r, 0};
}

// The 16 classic VGA colours in their platform order.
constexpr std::array<RGBQUAD, 16> kVga = {
    Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
    Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
    Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
    Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255),
};

constexpr std::array<RGBQUAD, 2> kMono = {Quad(0, 0, 0), Quad(255, 255, 255)};

// The fixed 256-entry palette:
//   0 ..  15  the 16 VGA colours above;
//  16 .. 231  a 6 x 6 x 6 colour cube: entry 16 + 36 r + 6 g + b is (51 r, 51 g, 51 b),
//             r, g, b in 0..5;
// 232 .. 255  24 greys: entry 232 + i is (8 + 10 i) on every channel, i in 0..23.
std::array<RGBQUAD, 256> MakePalette256() {
    std::array<RGBQUAD, 256> p{};
    std::copy(kVga.begin(), kVga.end(), p.begin());
    std::size_t i = 16;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                p[i++] = Quad(static_cast<BYTE>(51 * r), static_cast<BYTE>(51 * g),
                              static_cast<BYTE>(51 * b));
            }
        }
    }
    for (int k = 0; k < 24; ++k) {
        const auto v = static_cast<BYTE>(8 + 10 * k);
        p[i++] = Quad(v, v, v);
    }
    return p;
}

const std::array<RGBQUAD, 256>& Palette256() {
    static const std::array<RGBQUAD, 256> palette = MakePalette256();
    return palette;
}

// The fixed palette of a depth of 8 bits or fewer.
std::span<const RGBQUAD> FixedPalette(int bpp) {
    switch (bpp) {
    case 1:
        return kMono;
    case 4:
        return kVga;
    default:
        return Palette256();
    }
}

COLORREF FromQuad(const RGBQUAD& q) {
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The entry closest to c (squared distance in RGB); the lowest index wins a tie, so a colour in
// the palette always maps to its first occurrence.
std::uint32_t Nearest(std::span<const RGBQUAD> palette, COLORREF c) {
    const int r = GetRValue(c);
    const int g = GetGValue(c);
    const int b = GetBValue(c);
    std::uint32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = r - palette[i].rgbRed;
        const int dg = g - palette[i].rgbGreen;
        const int db = b - palette[i].rgbBlue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::uint32_t>(i);
            if (distance == 0) {
                break;
            }
        }
    }
    return best;
}

// A pixel's stored value: a palette index for bpp <= 8, the 5-5-5 word for 16, 0x00RRGGBB for
// 24 and 32.
std::uint32_t Encode(COLORREF c, int bpp, std::span<const RGBQUAD> palette) {
    const std::uint32_t r = GetRValue(c);
    const std::uint32_t g = GetGValue(c);
    const std::uint32_t b = GetBValue(c);
    switch (bpp) {
    case 16:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 24:
    case 32:
        return (r << 16) | (g << 8) | b;
    default:
        return Nearest(palette, c);
    }
}

// 5-bit channel to 8 bits, so that 0 and 31 give 0 and 255.
std::uint32_t Expand5(std::uint32_t v) {
    return (v << 3) | (v >> 2);
}

COLORREF Decode(std::uint32_t v, int bpp, std::span<const RGBQUAD> palette) {
    switch (bpp) {
    case 16:
        return RGB(Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    case 24:
    case 32:
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    default:
        return v < palette.size() ? FromQuad(palette[v]) : RGB(0, 0, 0);
    }
}

std::uint32_t Load(const BYTE* row, int x, int bpp) {
    const auto ux = static_cast<std::size_t>(x);
    switch (bpp) {
    case 1:
        return (row[ux / 8] >> (7 - ux % 8)) & 1;
    case 4:
        return (row[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0xF;
    case 8:
        return row[ux];
    case 16:
        return row[2 * ux] | (std::uint32_t{row[2 * ux + 1]} << 8);
    case 24:
        return row[3 * ux] | (std::uint32_t{row[3 * ux + 1]} << 8) |
               (std::uint32_t{row[3 * ux + 2]} << 16);
    default:
        return row[4 * ux] | (std::uint32_t{row[4 * ux + 1]} << 8) |
               (std::uint32_t{row[4 * ux + 2]} << 16);
    }
}

void Store(BYTE* row, int x, int bpp, std::uint32_t v) {
    const auto ux = static_cast<std::size_t>(x);
    switch (bpp) {
    case 1: {
        const auto mask = static_cast<BYTE>(0x80 >> (ux % 8));
        row[ux / 8] = static_cast<BYTE>(v != 0 ? row[ux / 8] | mask : row[ux / 8] & ~mask);
        break;
    }
    case 4: {
        const unsigned shift = ux % 2 == 0 ? 4 : 0;
        row[ux / 2] = static_cast<BYTE>((row[ux / 2] & ~(0xF << shift)) | ((v & 0xF) << shift));
        break;
    }
    case 8:
        row[ux] = static_cast<BYTE>(v);
        break;
    case 16:
        row[2 * ux] = static_cast<BYTE>(v);
        row[2 * ux + 1] = static_cast<BYTE>(v >> 8);
        break;
    case 24:
        row[3 * ux] = static_cast<BYTE>(v);
        row[3 * ux + 1] = static_cast<BYTE>(v >> 8);
        row[3 * ux + 2] = static_cast<BYTE>(v >> 16);
        break;
    default:
        row[4 * ux] = static_cast<BYTE>(v);
        row[4 * ux + 1] = static_cast<BYTE>(v >> 8);
        row[4 * ux + 2] = static_cast<BYTE>(v >> 16);
        row[4 * ux + 3] = 0;
        break;
    }
}

// A header as the stand-in accepts it for a section bitmap or a read-back target: 40 bytes (or
// the 108- and 124-byte extended forms, whose extra fields are ignored), planes 1, BI_RGB, a
// supported depth, width > 0, height != 0. The colour table starts biSize bytes into the record.
bool ValidHeader(const BITMAPINFOHEADER& h) {
    return (h.biSize == 40 || h.biSize == 108 || h.biSize == 124) && h.biPlanes == 1 &&
           h.biCompression == BI_RGB && SupportedDepth(h.biBitCount) && h.biWidth > 0 &&
           h.biHeight != 0 && h.biHeight != std::numeric_limits<LONG>::min();
}

// A new bitmap with zeroed pixels, or null with the last-error code set.
std::unique_ptr<Bitmap> NewBitmap(LONG width, LONG height, int bpp, unsigned rowAlign) {
    const std::uint64_t stride = RowBytes(static_cast<std::uint64_t>(width), bpp, rowAlign);
    if (stride > kMaxPixelBytes || stride * static_cast<std::uint64_t>(height) > kMaxPixelBytes) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->width = width;
        bitmap->height = height;
        bitmap->bpp = bpp;
        bitmap->stride = static_cast<int>(stride);
        bitmap->bits.assign(static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height)),
                            0);
        return bitmap;
    } catch (const std::bad_alloc&) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// The brush FillRect paints with: a brush handle, or a stock index plus one.
Brush* FillBrush(HBRUSH hbr) {
    const auto value = reinterpret_cast<std::uintptr_t>(hbr);
    if (value >= 1 && value <= NULL_BRUSH + 1) {
        return Lookup<Brush>(GetStockObject(static_cast<int>(value - 1)));
    }
    return Lookup<Brush>(hbr);
}

// The bitmap selected into a device context, or null with ERROR_INVALID_HANDLE set.
Bitmap* Surface(HDC hdc) {
    DC* dc = Lookup<DC>(hdc);
    return dc == nullptr ? nullptr : Lookup<Bitmap>(dc->bitmap);
}

} // namespace

COLORREF Bitmap::Pixel(int x, int y) const {
    return Decode(Load(Row(y), x, bpp), bpp, palette);
}

void Bitmap::SetPixel(int x, int y, COLORREF c) {
    Store(Row(y), x, bpp, Encode(c, bpp, palette));
}

std::uint32_t Bitmap::Encoded(COLORREF c) const {
    return Encode(c, bpp, palette);
}

void Bitmap::StoreSpan(int x0, int x1, int y, std::uint32_t value) {
    BYTE* row = Row(y);
    for (int x = x0; x < x1; ++x) {
        Store(row, x, bpp, value);
    }
}

} // namespace standin

using namespace standin;

extern "C" {

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset) {
    return Guarded<HBITMAP>(HBITMAP{}, [&]() -> HBITMAP {
        if (ppvBits != nullptr) {
            *ppvBits = nullptr;
        }
        if (Faulted("CreateDIBSection")) {
            return nullptr;
        }
        if (hdc != nullptr && Lookup<DC>(hdc) == nullptr) {
            return nullptr;
        }
        if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr || offset != 0 ||
            !ValidHeader(pbmi->bmiHeader)) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const BITMAPINFOHEADER& h = pbmi->bmiHeader;
        const int bpp = h.biBitCount;
        const std::uint32_t entries = bpp <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : 1u << bpp) : 0;
        if (bpp <= 8 && entries > (1u << bpp)) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
        std::unique_ptr<Bitmap> bitmap = NewBitmap(h.biWidth, height, bpp, 4);
        if (bitmap == nullptr) {
            return nullptr;
        }
        bitmap->section = true;
        bitmap->topDown = h.biHeight < 0;
        if (bpp <= 8) {
            // Entries the header leaves out are black.
            bitmap->palette.assign(std::size_t{1} << bpp, RGBQUAD{0, 0, 0, 0});
            const auto* table = reinterpret_cast<const BYTE*>(pbmi) + h.biSize;
            std::memcpy(bitmap->palette.data(), table, entries * sizeof(RGBQUAD));
            for (RGBQUAD& q : bitmap->palette) {
                q.rgbReserved = 0;
            }
        }
        void* pixels = bitmap->bits.data();
        HBITMAP handle = static_cast<HBITMAP>(Register(std::move(bitmap)));
        if (ppvBits != nullptr) {
            *ppvBits = pixels;
        }
        return handle;
    });
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    return Guarded<HBITMAP>(HBITMAP{}, [&]() -> HBITMAP {
        if (Faulted("CreateBitmap")) {
            return nullptr;
        }
        if (nWidth <= 0 || nHeight <= 0 || nPlanes != 1 || !SupportedDepth(nBitCount)) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const int bpp = static_cast<int>(nBitCount);
        std::unique_ptr<Bitmap> bitmap = NewBitmap(nWidth, nHeight, bpp, 2);
        if (bitmap == nullptr) {
            return nullptr;
        }
        bitmap->topDown = true;
        if (bpp <= 8) {
            const std::span<const RGBQUAD> palette = FixedPalette(bpp);
            bitmap->palette.assign(palette.begin(), palette.end());
        }
        if (lpBits != nullptr) {
            std::memcpy(bitmap->bits.data(), lpBits, bitmap->bits.size());
        }
        return static_cast<HBITMAP>(Register(std::move(bitmap)));
    });
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi,
              UINT usage) {
    return Guarded<int>(0, [&]() -> int {
        if (Faulted("GetDIBits")) {
            return 0;
        }
        if (Lookup<DC>(hdc) == nullptr) {
            return 0;
        }
        const Bitmap* bitmap = Lookup<Bitmap>(hbm);
        if (bitmap == nullptr) {
            return 0;
        }
        if (bitmap->selectedInto != nullptr) {
            SetError(ERROR_BUSY);
            return 0;
        }
        if (lpbmi == nullptr || usage != DIB_RGB_COLORS || !ValidHeader(lpbmi->bmiHeader)) {
            SetError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        BITMAPINFOHEADER& h = lpbmi->bmiHeader;
        const int bpp = h.biBitCount;
        const bool topDown = h.biHeight < 0;
        const std::uint64_t headerRows =
            static_cast<std::uint64_t>(topDown ? -std::int64_t{h.biHeight} : h.biHeight);
        const std::uint64_t available = start < static_cast<UINT>(bitmap->height)
                                            ? static_cast<UINT>(bitmap->height) - start
                                            : 0;
        const std::uint64_t rows = std::min({std::uint64_t{cLines}, available, headerRows});
        const std::uint64_t stride = RowBytes(static_cast<std::uint64_t>(h.biWidth), bpp, 4);
        // stride < 2^34 and rows < 2^32, so the product cannot wrap; it is bounded before use.
        const std::uint64_t bytes = stride * rows;
        if (rows == 0 || stride > kMaxPixelBytes || bytes > kMaxPixelBytes ||
            (h.biSizeImage != 0 && bytes > h.biSizeImage)) {
            SetError(ERROR_INVALID_PARAMETER);
            return 0;
        }

        std::span<const RGBQUAD> palette;
        if (bpp <= 8) {
            palette = FixedPalette(bpp);
            auto* table = reinterpret_cast<BYTE*>(lpbmi) + h.biSize;
            std::memcpy(table, palette.data(), palette.size_bytes());
            h.biClrUsed = 0; // the table holds all 2^bpp entries
        }
        h.biSizeImage = static_cast<DWORD>(bytes);
        if (lpvBits == nullptr) {
            return static_cast<int>(rows);
        }

        auto* out = static_cast<BYTE*>(lpvBits);
        const auto width = static_cast<int>(h.biWidth);
        const std::uint32_t black = Encode(RGB(0, 0, 0), bpp, palette);
        // Mapping a colour into a palette searches the palette, so results are remembered: runs of
        // one colour (the common case) are mapped once, and other colours go through a small
        // direct-mapped memo, so an image of many colours costs about one search per distinct
        // colour rather than one per pixel.
        constexpr std::size_t kMemoSlots = 4096;
        std::vector<COLORREF> memoColours;
        std::vector<std::uint32_t> memoValues;
        if (bpp <= 8) {
            memoColours.assign(kMemoSlots, CLR_INVALID); // no decoded colour has a top byte
            memoValues.assign(kMemoSlots, 0);
        }
        const auto encode = [&](COLORREF c) {
            if (memoColours.empty()) {
                return Encode(c, bpp, palette);
            }
            const std::size_t slot = ((c * 2654435761u) >> 20) & (kMemoSlots - 1);
            if (memoColours[slot] != c) {
                memoColours[slot] = c;
                memoValues[slot] = Encode(c, bpp, palette);
            }
            return memoValues[slot];
        };
        COLORREF lastColour = Decode(0, bitmap->bpp, bitmap->palette);
        std::uint32_t lastValue = encode(lastColour);
        for (std::uint64_t i = 0; i < rows; ++i) {
            // Row i of the result is bitmap row start + i counted from the bottom.
            const auto yFromTop = static_cast<int>(static_cast<std::uint64_t>(bitmap->height) - 1 -
                                                   (std::uint64_t{start} + i));
            const BYTE* source = bitmap->Row(yFromTop);
            BYTE* target = out + (topDown ? rows - 1 - i : i) * stride;
            // 24 bits per pixel to 24 or 32: the channels are copied as they are (the colour the
            // general path would decode and encode again is the same bytes).
            if (bitmap->bpp == 24 && (bpp == 24 || bpp == 32)) {
                const int common = std::min(width, bitmap->width);
                const std::size_t copied = static_cast<std::size_t>(common) * (bpp / 8);
                std::memset(target + copied, 0, static_cast<std::size_t>(stride) - copied);
                if (bpp == 24) {
                    std::memcpy(target, source, static_cast<std::size_t>(common) * 3);
                } else {
                    for (int x = 0; x < common; ++x) {
                        std::memcpy(target + 4 * static_cast<std::size_t>(x),
                                    source + 3 * static_cast<std::size_t>(x), 3);
                        target[4 * static_cast<std::size_t>(x) + 3] = 0;
                    }
                }
                continue; // the columns beyond the bitmap stay black (zero)
            }
            std::memset(target, 0, static_cast<std::size_t>(stride));
            for (int x = 0; x < width; ++x) {
                std::uint32_t value = black;
                if (x < bitmap->width) {
                    const COLORREF c =
                        Decode(Load(source, x, bitmap->bpp), bitmap->bpp, bitmap->palette);
                    if (c != lastColour) {
                        lastColour = c;
                        lastValue = encode(c);
                    }
                    value = lastValue;
                }
                Store(target, x, bpp, value);
            }
        }
        return static_cast<int>(rows);
    });
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    return Guarded<int>(0, [&]() -> int {
        if (Faulted("FillRect")) {
            return FALSE;
        }
        Bitmap* bitmap = Surface(hDC);
        if (bitmap == nullptr) {
            return FALSE;
        }
        const Brush* brush = FillBrush(hbr);
        if (brush == nullptr) {
            return FALSE;
        }
        if (lprc == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (brush->hollow) {
            return TRUE;
        }
        const LONG left = std::max<LONG>(lprc->left, 0);
        const LONG top = std::max<LONG>(lprc->top, 0);
        const LONG right = std::min<LONG>(lprc->right, bitmap->width);
        const LONG bottom = std::min<LONG>(lprc->bottom, bitmap->height);
        const std::uint32_t value = Encode(brush->color, bitmap->bpp, bitmap->palette);
        for (LONG y = top; y < bottom; ++y) {
            BYTE* row = bitmap->Row(y);
            for (LONG x = left; x < right; ++x) {
                Store(row, x, bitmap->bpp, value);
            }
        }
        return TRUE;
    });
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    return Guarded<COLORREF>(COLORREF{CLR_INVALID}, [&]() -> COLORREF {
        if (Faulted("GetPixel")) {
            return CLR_INVALID;
        }
        const Bitmap* bitmap = Surface(hdc);
        if (bitmap == nullptr || !bitmap->Contains(x, y)) {
            return CLR_INVALID;
        }
        return bitmap->Pixel(x, y);
    });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    return Guarded<COLORREF>(COLORREF{CLR_INVALID}, [&]() -> COLORREF {
        if (Faulted("SetPixel")) {
            return CLR_INVALID;
        }
        Bitmap* bitmap = Surface(hdc);
        if (bitmap == nullptr || !bitmap->Contains(x, y)) {
            return CLR_INVALID;
        }
        bitmap->SetPixel(x, y, color & 0x00FFFFFF);
        return bitmap->Pixel(x, y);
    });
}

} // extern "C"
