// Draws characters with a font in its horizontal and its vertical-writing ("@") form and writes
// each drawing to a BMP file, so that the drawings of two platforms can be compared.
//
//   fidelity FACE HEX...
//
// For every code point HEX (hexadecimal, in the Basic Multilingual Plane), writes h-HEX.bmp
// (face FACE) and v-HEX.bmp (face "@FACE") to the working directory: a 48 x 48 canvas filled
// white, the character drawn at (9, 9) as the check runner draws (height 30, DEFAULT_CHARSET,
// black on white, OPAQUE), so that whatever lands outside the 30-pixel cell is seen too. The
// same source builds against the real Windows API and against the stand-in. Exit status 0 when
// every drawing was written, 1 otherwise, with the reason on standard error.
#include "bitmap_output.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCanvas = 48;
constexpr int kOrigin = 9;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;

bool Draw(HDC hDC, HFONT hFont, unsigned codePoint, const std::string& fileName) {
    HBITMAP hbm = Create24BitBitmap(kCanvas, kCanvas);
    if (!hbm) {
        std::fprintf(stderr, "%s: no canvas (error %lu)\n", fileName.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(hDC, hbm);
    HGDIOBJ oldFont = SelectObject(hDC, hFont);
    RECT all = {0, 0, kCanvas, kCanvas};
    FillRect(hDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const WCHAR text[1] = {static_cast<WCHAR>(codePoint)};
    const BOOL drawn = TextOutW(hDC, kOrigin, kOrigin, text, 1);
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldBitmap);
    const BOOL saved = drawn && SaveBitmapToFile(fileName.c_str(), hbm);
    if (!saved) {
        std::fprintf(stderr, "%s: %s failed (error %lu)\n", fileName.c_str(),
                     drawn ? "SaveBitmapToFile" : "TextOutW",
                     static_cast<unsigned long>(GetLastError()));
    }
    DeleteObject(hbm);
    return saved;
}

HFONT MakeFont(const std::string& face) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = 30;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (face.size() >= LF_FACESIZE) {
        return nullptr;
    }
    lstrcpyA(lf.lfFaceName, face.c_str());
    return CreateFontIndirectA(&lf);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fidelity FACE HEX...\n");
        return 1;
    }
    const std::string face = argv[1];
    HDC hDC = CreateCompatibleDC(nullptr);
    if (!hDC) {
        std::fprintf(stderr, "no device context\n");
        return 1;
    }
    SetTextColor(hDC, kBlack);
    SetBkColor(hDC, kWhite);
    SetBkMode(hDC, OPAQUE);

    bool ok = true;
    const struct {
        const char* prefix;
        std::string face;
    } forms[] = {{"h-", face}, {"v-", "@" + face}};
    for (const auto& form : forms) {
        HFONT hFont = MakeFont(form.face);
        if (!hFont) {
            std::fprintf(stderr, "no font for \"%s\"\n", form.face.c_str());
            ok = false;
            continue;
        }
        for (int i = 2; i < argc; ++i) {
            char* end = nullptr;
            const unsigned long codePoint = std::strtoul(argv[i], &end, 16);
            if (end == argv[i] || *end != '\0' || codePoint == 0 || codePoint > 0xFFFF ||
                (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
                std::fprintf(stderr, "not a code point of the Basic Multilingual Plane: %s\n",
                             argv[i]);
                ok = false;
                continue;
            }
            ok = Draw(hDC, hFont, static_cast<unsigned>(codePoint),
                      form.prefix + std::string(argv[i]) + ".bmp") &&
                 ok;
        }
        DeleteObject(hFont);
    }
    DeleteDC(hDC);
    return ok ? 0 : 1;
}
