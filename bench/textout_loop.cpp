// Text drawing costs measured with the platform's own calls only, so that the same source runs on
// the stand-in and, cross-built, on the real Windows API (under Wine here):
//   first_draw_us       the process's first draw: font object made and selected, one TextOutW
//                       (the platform's font machinery starts here)
//   new_font_draw_us    the median of draws each with a new font object for the same face
//   repeat_draw_ns      the mean of one TextOutW of one glyph repeated with the same font
// for the horizontal form ("Morvanteline") and the vertical-writing form ("@Morvanteline").
// Prints "form figure value" lines on standard output; exit status 0, or 1 when a call fails or
// the font in use does not draw the test font's KA.
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const WCHAR kKa[] = {0x304B};
constexpr int kNewFontDraws = 51;
constexpr int kRepeats = 20000;

double Since(Clock::time_point start, double unit) {
    return std::chrono::duration<double>(Clock::now() - start).count() / unit;
}

HFONT MakeFont(bool vertical) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = 30;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, vertical ? "@Morvanteline" : "Morvanteline");
    return CreateFontIndirectA(&lf);
}

// Draws KA with a new font object; false when a call fails.
bool DrawWithNewFont(HDC hdc, bool vertical) {
    HFONT font = MakeFont(vertical);
    if (font == nullptr) {
        return false;
    }
    HGDIOBJ old = SelectObject(hdc, font);
    const BOOL ok = TextOutW(hdc, 0, 0, kKa, 1);
    SelectObject(hdc, old);
    DeleteObject(font);
    return ok != FALSE;
}

int Fail(const char* what) {
    std::fprintf(stderr, "textout_loop: %s\n", what);
    return 1;
}

} // namespace

int main() {
    HDC hdc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 30;
    bmi.bmiHeader.biHeight = 30;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (hdc == nullptr || hbm == nullptr) {
        return Fail("cannot make the canvas");
    }
    HGDIOBJ oldBitmap = SelectObject(hdc, hbm);
    SetTextColor(hdc, RGB(0, 0, 0));
    SetBkColor(hdc, RGB(255, 255, 255));
    SetBkMode(hdc, OPAQUE);

    for (bool vertical : {false, true}) {
        const char* form = vertical ? "vertical" : "horizontal";

        const Clock::time_point first = Clock::now();
        if (!DrawWithNewFont(hdc, vertical)) {
            return Fail("the first draw failed");
        }
        const double firstUs = Since(first, 1e-6);
        // The test font's KA is black at (14, 25) upright and at (24, 14) turned; anything else
        // means another face was drawn and the figures would not be the test font's.
        const COLORREF probe = vertical ? GetPixel(hdc, 24, 14) : GetPixel(hdc, 14, 25);
        if (probe != RGB(0, 0, 0)) {
            return Fail("the test font Morvanteline is not the face in use");
        }

        std::vector<double> newFont;
        for (int i = 0; i < kNewFontDraws; ++i) {
            const Clock::time_point start = Clock::now();
            if (!DrawWithNewFont(hdc, vertical)) {
                return Fail("a draw with a new font failed");
            }
            newFont.push_back(Since(start, 1e-6));
        }
        std::sort(newFont.begin(), newFont.end());

        HFONT font = MakeFont(vertical);
        HGDIOBJ oldFont = SelectObject(hdc, font);
        TextOutW(hdc, 0, 0, kKa, 1);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kRepeats; ++i) {
            if (!TextOutW(hdc, 0, 0, kKa, 1)) {
                return Fail("a repeated draw failed");
            }
        }
        const double repeatNs = Since(start, 1e-9) / kRepeats;
        SelectObject(hdc, oldFont);
        DeleteObject(font);

        std::printf("%s first_draw_us %.1f\n", form, firstUs);
        std::printf("%s new_font_draw_us %.1f\n", form, newFont[newFont.size() / 2]);
        std::printf("%s repeat_draw_ns %.1f\n", form, repeatNs);
    }

    SelectObject(hdc, oldBitmap);
    DeleteObject(hbm);
    DeleteDC(hdc);
    return 0;
}
