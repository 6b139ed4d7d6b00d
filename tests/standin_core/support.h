// Small owners and builders shared by the stand-in tests.
#pragma once

#include "gdi_owners.h"
#include "platform.h"
#include "standin_fault.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace standin_test {

using morv_test::Dc;
using morv_test::Obj;

// A header with room for 256 colour-table entries, as callers lay it out.
struct Info {
    BITMAPINFOHEADER bmiHeader{};
    RGBQUAD bmiColors[256]{};

    Info(LONG width, LONG height, WORD bpp) {
        bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmiHeader.biWidth = width;
        bmiHeader.biHeight = height;
        bmiHeader.biPlanes = 1;
        bmiHeader.biBitCount = bpp;
        bmiHeader.biCompression = BI_RGB;
    }
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

inline RGBQUAD Quad(COLORREF c) {
    return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}
inline COLORREF FromQuad(RGBQUAD q) {
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// A section bitmap; for bpp <= 8 the colour table is `palette` (missing entries black).
inline HBITMAP MakeSection(LONG width, LONG height, WORD bpp,
                           const std::vector<COLORREF>& palette = {}, void** bits = nullptr) {
    Info info(width, height, bpp);
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        info.bmiColors[i] = Quad(palette[i]);
    }
    return CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, bits, nullptr, 0);
}

// Disarms the fault seam and clears the last-error code around each test.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        StandinClearFaults();
        SetLastError(0);
    }
    void TearDown() override { StandinClearFaults(); }
};

} // namespace standin_test
