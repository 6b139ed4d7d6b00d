// Draws characters with a font in its horizontal and its vertical-writing ("@") form and writes
// each drawing to a BMP file, so that the drawings of two platforms can be compared.
//
//   fidelity [OPTION...] FACE HEX...
//
// For every code point HEX (hexadecimal, in the Basic Multilingual Plane), writes h-HEX.bmp
// (face FACE) and v-HEX.bmp (face "@FACE") to the working directory: a square canvas filled with
// the background colour, the character drawn at an origin inside it (OPAQUE, DEFAULT_CHARSET),
// so that whatever lands outside the cell is seen too. Without options it draws as the check
// runner draws: height 30, black on white, on a 48 x 48 canvas at (9, 9).
//
//   --height N      the font height (lfHeight; negative: the em in pixels)
//   --canvas N      the canvas's side in pixels
//   --origin X,Y    where the text is drawn
//   --text RRGGBB   the text colour (hexadecimal red, green, blue)
//   --back RRGGBB   the background colour
//   --quality N     lfQuality (3: NONANTIALIASED_QUALITY, 4: ANTIALIASED_QUALITY)
//   --forms h|v|hv  which forms to draw
//
// The same source builds against the real Windows API and against the stand-in. Exit status 0
// when every drawing was written, 1 otherwise, with the reason on standard error.
#include "bitmap_output.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Options {
    int height = 30;
    int canvas = 48;
    int originX = 9;
    int originY = 9;
    COLORREF text = 0x00000000;
    COLORREF back = 0x00FFFFFF;
    BYTE quality = DEFAULT_QUALITY;
    std::string forms = "hv";
};

bool ParseInt(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool ParseColour(const char* text, COLORREF& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (std::strlen(text) != 6 || *end != '\0') {
        return false;
    }
    out = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
}

bool ParseOrigin(const char* text, Options& options) {
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) {
        return false;
    }
    const std::string x(text, comma);
    return ParseInt(x.c_str(), -4096, 4096, options.originX) &&
           ParseInt(comma + 1, -4096, 4096, options.originY);
}

// Reads the options before FACE; returns the index of FACE, or 0 on a bad option.
int ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        int number = 0;
        bool ok = false;
        if (name == "--height") {
            ok = ParseInt(value, -2000, 2000, options.height) && options.height != 0;
        } else if (name == "--canvas") {
            ok = ParseInt(value, 1, 4096, options.canvas);
        } else if (name == "--origin") {
            ok = ParseOrigin(value, options);
        } else if (name == "--text") {
            ok = ParseColour(value, options.text);
        } else if (name == "--back") {
            ok = ParseColour(value, options.back);
        } else if (name == "--quality") {
            ok = ParseInt(value, 0, 6, number);
            options.quality = static_cast<BYTE>(number);
        } else if (name == "--forms") {
            options.forms = value;
            ok = options.forms == "h" || options.forms == "v" || options.forms == "hv";
        }
        if (!ok) {
            std::fprintf(stderr, "bad option: %s %s\n", argv[i], value);
            return 0;
        }
    }
    return i;
}

bool Draw(HDC hDC, HFONT hFont, const Options& options, unsigned codePoint,
          const std::string& fileName) {
    HBITMAP hbm = Create24BitBitmap(options.canvas, options.canvas);
    if (!hbm) {
        std::fprintf(stderr, "%s: no canvas (error %lu)\n", fileName.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(hDC, hbm);
    HGDIOBJ oldFont = SelectObject(hDC, hFont);
    RECT all = {0, 0, options.canvas, options.canvas};
    HBRUSH back = CreateSolidBrush(options.back);
    FillRect(hDC, &all, back);
    DeleteObject(back);
    const WCHAR text[1] = {static_cast<WCHAR>(codePoint)};
    const BOOL drawn = TextOutW(hDC, options.originX, options.originY, text, 1);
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

HFONT MakeFont(const std::string& face, const Options& options) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = options.height;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = options.quality;
    if (face.size() >= LF_FACESIZE) {
        return nullptr;
    }
    lstrcpyA(lf.lfFaceName, face.c_str());
    return CreateFontIndirectA(&lf);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    const int faceIndex = ParseOptions(argc, argv, options);
    if (faceIndex == 0 || argc < faceIndex + 2) {
        std::fprintf(stderr, "usage: fidelity [OPTION...] FACE HEX...\n");
        return 1;
    }
    const std::string face = argv[faceIndex];
    HDC hDC = CreateCompatibleDC(nullptr);
    if (!hDC) {
        std::fprintf(stderr, "no device context\n");
        return 1;
    }
    SetTextColor(hDC, options.text);
    SetBkColor(hDC, options.back);
    SetBkMode(hDC, OPAQUE);

    bool ok = true;
    const struct {
        char form;
        const char* prefix;
        std::string face;
    } forms[] = {{'h', "h-", face}, {'v', "v-", "@" + face}};
    for (const auto& form : forms) {
        if (options.forms.find(form.form) == std::string::npos) {
            continue;
        }
        HFONT hFont = MakeFont(form.face, options);
        if (!hFont) {
            std::fprintf(stderr, "no font for \"%s\"\n", form.face.c_str());
            ok = false;
            continue;
        }
        for (int i = faceIndex + 1; i < argc; ++i) {
            char* end = nullptr;
            const unsigned long codePoint = std::strtoul(argv[i], &end, 16);
            if (end == argv[i] || *end != '\0' || codePoint == 0 || codePoint > 0xFFFF ||
                (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
                std::fprintf(stderr, "not a code point of the Basic Multilingual Plane: %s\n",
                             argv[i]);
                ok = false;
                continue;
            }
            ok = Draw(hDC, hFont, options, static_cast<unsigned>(codePoint),
                      form.prefix + std::string(argv[i]) + ".bmp") &&
                 ok;
        }
        DeleteObject(hFont);
    }
    DeleteDC(hDC);
    return ok ? 0 : 1;
}
