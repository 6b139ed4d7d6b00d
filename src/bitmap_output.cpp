// Canvas bitmaps and BMP files: the canvas maker and the BMP file writer.
#include "bitmap_output.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The file is written from these structures as they lie in memory, so their sizes and the byte
// order must be those of the BMP format: a packed 14-byte file header (32-bit fields at offsets
// 2 and 10), a 40-byte information header, 4-byte colour-table entries, all little-endian.
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER must be packed to 14 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD must be 4 bytes");
static_assert(std::endian::native == std::endian::little, "BMP fields are little-endian");

// The information header followed by room for the largest colour table a bitmap can have: 256
// entries, for 8 bits per pixel. The read-back fills the table behind the header.
struct BITMAPINFO256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

constexpr WORD bfTypeBM = 0x4D42; // "BM"
constexpr DWORD cbMaxField = 0xFFFFFFFF;

} // namespace

HBITMAP Create24BitBitmap(LONG width, LONG height) {
    // The header with its one colour-table entry, cleared before the fields are set.
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height; // positive: rows stored bottom row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;

    // The temporary context is not checked: the platform decides whether a section bitmap can be
    // made without one. The pixel address it hands back is not kept.
    HDC hDC = CreateCompatibleDC(nullptr);
    void* pvBits = nullptr;
    HBITMAP hbm = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &pvBits, nullptr, 0);
    DeleteDC(hDC);
    return hbm;
}

BOOL SaveBitmapToFile(LPCSTR fileName, HBITMAP bitmap) {
    // The bitmap's description. A failure leaves the last-error code as the platform set it.
    BITMAP bm;
    if (GetObjectA(bitmap, sizeof bm, &bm) == 0) {
        return FALSE;
    }

    // Refuse, before anything is made, what the file format or the colour-table room cannot
    // hold: an empty or inverted size, no bits per pixel, and 9 to 15 bits per pixel (a table of
    // 2^bpp entries would not fit the room for 256).
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmBitsPixel == 0 ||
        (bm.bmBitsPixel > 8 && bm.bmBitsPixel < 16)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // Colour-table bytes: 4 x 2^bpp below 16 bits per pixel, else none.
    const DWORD cbColorTable = bm.bmBitsPixel < 16 ? DWORD{4} << bm.bmBitsPixel : 0;
    const DWORD cbOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + cbColorTable;

    // The length of one row as the read-back delivers it: the row's pixel bits padded to a
    // multiple of 4 bytes. It is computed here rather than taken from bmWidthBytes, which for a
    // device-dependent bitmap counts rows padded to 2 bytes only and would make the buffer too
    // small for the read-back.
    const std::uint64_t cbRow =
        (static_cast<std::uint64_t>(bm.bmWidth) * bm.bmBitsPixel + 31) / 32 * 4;
    // The image and the whole file must fit the format's 32-bit size fields.
    if (cbRow > (cbMaxField - cbOffBits) / static_cast<std::uint64_t>(bm.bmHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD cbImage = static_cast<DWORD>(cbRow * static_cast<std::uint64_t>(bm.bmHeight));

    // The information header; only its 40 bytes are cleared, the read-back fills the table.
    BITMAPINFO256 bmi;
    std::memset(&bmi.bmiHeader, 0, sizeof bmi.bmiHeader);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = bm.bmWidth;
    bmi.bmiHeader.biHeight = bm.bmHeight; // positive: the read-back delivers the bottom row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = bm.bmBitsPixel;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = cbImage;

    // The file header, field by field in file order.
    BITMAPFILEHEADER bfh;
    bfh.bfType = bfTypeBM;
    bfh.bfSize = cbOffBits + cbImage;
    bfh.bfReserved1 = 0;
    bfh.bfReserved2 = 0;
    bfh.bfOffBits = cbOffBits;

    // The pixel buffer, not cleared. A failure leaves the last-error code as the platform set it.
    auto* pBits = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, cbImage));
    if (pBits == nullptr) {
        return FALSE;
    }

    // From here every path ends by putting back the code of the step that failed, or 0.
    BOOL bOK = FALSE;
    DWORD dwError = ERROR_SUCCESS;

    // The memory context for the read-back.
    HDC hDC = CreateCompatibleDC(nullptr);
    if (hDC == nullptr) {
        dwError = GetLastError();
    } else {
        // The read-back. The rows arrive bottom row first (positive height), each padded to 4
        // bytes: the order and layout of the file's pixel rows, so the buffer is written as is.
        // Up to 8 bits per pixel the colour table behind the header is filled too.
        if (GetDIBits(hDC, bitmap, 0, static_cast<UINT>(bm.bmHeight), pBits,
                      reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS) == 0) {
            dwError = GetLastError();
        } else {
            // Each row's padding bytes, behind its pixel bits, are zero in the file whatever the
            // read-back left in them.
            const std::uint64_t cbPixels =
                (static_cast<std::uint64_t>(bm.bmWidth) * bm.bmBitsPixel + 7) / 8;
            for (std::uint64_t row = 0; row < static_cast<std::uint64_t>(bm.bmHeight); ++row) {
                std::memset(pBits + row * cbRow + cbPixels, 0,
                            static_cast<std::size_t>(cbRow - cbPixels));
            }
            // The file, replacing any file of that name.
            HANDLE hFile =
                CreateFileA(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
            if (hFile == INVALID_HANDLE_VALUE) {
                dwError = GetLastError();
            } else {
                // The four parts in file order, stopping at the first write that fails. The
                // pixel count is the image size the read-back left, never more than the buffer.
                const DWORD cbBits =
                    bmi.bmiHeader.biSizeImage < cbImage ? bmi.bmiHeader.biSizeImage : cbImage;
                DWORD cbWritten = 0;
                bOK = WriteFile(hFile, &bfh, sizeof bfh, &cbWritten, nullptr) &&
                      WriteFile(hFile, &bmi.bmiHeader, sizeof bmi.bmiHeader, &cbWritten, nullptr) &&
                      WriteFile(hFile, bmi.bmiColors, cbColorTable, &cbWritten, nullptr) &&
                      WriteFile(hFile, pBits, cbBits, &cbWritten, nullptr);
                if (!bOK) {
                    dwError = GetLastError();
                }
                CloseHandle(hFile);
                if (!bOK) {
                    // A partly written file is not left behind.
                    DeleteFileA(fileName);
                }
            }
        }
        // The context goes after the file.
        DeleteDC(hDC);
    }

    // The buffer goes last; then the saved code, so that the caller sees the cause of a
    // failure and not an effect of the clean-up.
    HeapFree(GetProcessHeap(), 0, pBits);
    SetLastError(dwError);
    return bOK;
}
