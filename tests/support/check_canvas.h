// Canvases for tests that draw: 32-bit top-down section bitmaps, and the check's canvas (white,
// 30 x 30, in a memory device context of its own, one character in black at (0, 0)).
#pragma once

#include "gdi_owners.h"
#include "platform.h"

#include <vector>

namespace morv_test {

// A 32-bit section bitmap of the size, top row first; null on failure.
inline HBITMAP MakeTopDownBitmap(HDC dc, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

class CheckCanvas {
public:
    static constexpr int kSize = 30;
    static constexpr COLORREF kWhite = 0x00FFFFFF;
    static constexpr COLORREF kBlack = 0x00000000;

    struct Drawn {
        std::vector<COLORREF> pixels; // kSize x kSize, row by row from the top
        bool textOut = false;         // what TextOutW said
        DWORD metricsError = 0; // GetTextMetricsW's last-error code for the font; 0 on success
    };

    CheckCanvas() : bitmap_(MakeTopDownBitmap(dc_, kSize, kSize)) {}

    // Fills the canvas white, draws the character with the font and reads every pixel back; the
    // font and the canvas are selected for the drawing only.
    Drawn Draw(HFONT font, WCHAR character) {
        Drawn drawn;
        HGDIOBJ oldBitmap = SelectObject(dc_, bitmap_);
        HGDIOBJ oldFont = SelectObject(dc_, font);
        const RECT all{0, 0, kSize, kSize};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc_, kBlack);
        SetBkColor(dc_, kWhite);
        drawn.textOut = TextOutW(dc_, 0, 0, &character, 1) != FALSE;
        TEXTMETRICW tm{};
        SetLastError(0);
        drawn.metricsError = GetTextMetricsW(dc_, &tm) ? 0 : GetLastError();
        drawn.pixels.reserve(kSize * kSize);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                drawn.pixels.push_back(GetPixel(dc_, x, y));
            }
        }
        SelectObject(dc_, oldFont);
        SelectObject(dc_, oldBitmap);
        return drawn;
    }

private:
    Dc dc_;
    Obj<HBITMAP> bitmap_;
};

} // namespace morv_test
