// What the drawing tools (fidelity.cpp, turning.cpp, text_lines.cpp) share: the face name they
// are given and the font they make of it, the numbers and colour pairs of their options, and the
// hash of a drawing. Written, like the tools, against the Windows API only, so that the same
// source builds for Windows and for the stand-in.
#pragma once

#include "platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace drawing_tool {

// Whether `face` fits a LOGFONTA's face name with the "@" of the vertical form before it; says
// why not on standard error.
inline bool FaceNameFits(const std::string& face) {
    if (face.empty() || face.size() + 1 >= LF_FACESIZE) {
        std::fprintf(stderr, "the face name must have 1 to %d characters\n", LF_FACESIZE - 2);
        return false;
    }
    return true;
}

// The font `face` at `height` (a cell height, or with a minus sign the em height) with
// DEFAULT_CHARSET, asking for black and white glyphs (NONANTIALIASED_QUALITY) when `mono`.
inline HFONT MakeFont(const std::string& face, int height, bool mono) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = height;
    lf.lfQuality = mono ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, face.c_str());
    return CreateFontIndirectA(&lf);
}

// A text colour and a background colour, with their name "RRGGBB-RRGGBB" (in capitals) for file
// names and output.
struct ColourPair {
    std::string name;
    COLORREF text;
    COLORREF back;
};

// A decimal number from low to high, the whole of `text`.
inline bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Six hexadecimal digits RRGGBB.
inline bool ParseRgb(const std::string& text, COLORREF& colour) {
    if (text.size() != 6) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    const unsigned long rgb = std::strtoul(text.c_str(), nullptr, 16);
    colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

// "TEXT:BACK", each RRGGBB.
inline bool ParseColours(const char* text, ColourPair& pair) {
    const std::string all = text;
    const std::size_t colon = all.find(':');
    if (colon == std::string::npos || !ParseRgb(all.substr(0, colon), pair.text) ||
        !ParseRgb(all.substr(colon + 1), pair.back)) {
        return false;
    }
    pair.name = all.substr(0, colon) + "-" + all.substr(colon + 1);
    for (char& c : pair.name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

// Reads the pixels of a 24-bit `bitmap` (selected into no device context) of width x height
// pixels into `bits`, rows bottom row first, each padded to 4 bytes; false when GetDIBits fails.
inline bool ReadPixels(HDC hdc, HBITMAP bitmap, int width, int height, std::vector<BYTE>& bits) {
    bits.resize((static_cast<std::size_t>(width) * 3 + 3) / 4 * 4 *
                static_cast<std::size_t>(height));
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    return GetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), bits.data(), &bmi,
                     DIB_RGB_COLORS) == height;
}

// 64-bit FNV-1a over the pixels as bytes R, G, B, top row first, read back from a 24-bit
// bitmap of width x height pixels whose rows are stored bottom row first, each padded to 4 bytes.
inline unsigned long long PixelHash(const std::vector<BYTE>& bits, int width, int height) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    unsigned long long hash = 0xcbf29ce484222325ULL;
    for (int y = height - 1; y >= 0; --y) {
        const BYTE* row = bits.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            for (int channel = 2; channel >= 0; --channel) { // stored B, G, R
                hash = (hash ^ row[x * 3 + channel]) * 0x100000001b3ULL;
            }
        }
    }
    return hash;
}

} // namespace drawing_tool
