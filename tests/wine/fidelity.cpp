// Draws characters with a font in its horizontal and its vertical-writing ("@") form and writes
// each drawing to a BMP file, so that the drawings of two platforms can be compared.
//
//   fidelity [--height H]... [--canvas N] [--origin N] [--colours TEXT:BACK]...
//            [--horizontal-only] [--metrics] [--mono] FACE HEX...
//
// For every code point HEX (hexadecimal, in the Basic Multilingual Plane), draws the character
// with face FACE and with face "@FACE" (unless --horizontal-only) on a fresh 24-bit square canvas
// filled with the background colour, at (origin, origin), with DEFAULT_CHARSET, in OPAQUE mode.
//
// Without options: height 30, a 48 x 48 canvas, origin 9, black on white, so that whatever lands
// outside the 30-pixel cell is seen too; the files are h-HEX.bmp and v-HEX.bmp.
//
// With options every combination of height and colour pair is drawn in one run (fonts are made
// once per height, so a run pays the process and font start-up once):
//   --height H          cell height H (1 to 1000), or with a minus sign the em height, repeatable;
//                       the canvas is 2|H| wide and high and the origin |H|/2 unless --canvas or
//                       --origin say otherwise
//   --canvas N          canvas side in pixels (1 to 4000) for every height
//   --origin N          x and y of the drawing point for every height
//   --colours T:B       text colour T and background colour B, each RRGGBB in hexadecimal,
//                       repeatable (default 000000:FFFFFF)
//   --horizontal-only   leave out the "@FACE" drawings
//   --mono              ask for black and white glyphs (NONANTIALIASED_QUALITY)
//   --metrics           also print, per form and height, one line "metrics FORM H ascent descent
//                       height internal-leading external-leading" of the font's text metrics
// and the files are h-H-T-B-HEX.bmp and v-H-T-B-HEX.bmp (T and B as given, in capitals).
//
// The same source builds against the real Windows API and against the stand-in. Exit status 0
// when every drawing was written, 1 otherwise, with the reason on standard error.
#include "bitmap_output.h"
#include "platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ColourPair {
    std::string name; // "RRGGBB-RRGGBB", for the file names
    COLORREF text;
    COLORREF back;
};

struct Options {
    std::vector<int> heights;
    int canvas = -1; // -1: from the height
    int origin = 0;
    bool originGiven = false;
    std::vector<ColourPair> colours;
    bool horizontalOnly = false;
    bool metrics = false;
    bool mono = false;
    bool longNames = false;
    std::string face;
    std::vector<unsigned> codePoints;
    std::vector<std::string> hexNames;
};

bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseRgb(const std::string& text, COLORREF& colour) {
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

bool ParseColours(const char* text, ColourPair& pair) {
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

bool ParseArguments(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--horizontal-only") {
            options.horizontalOnly = true;
            options.longNames = true;
            continue;
        }
        if (option == "--metrics") {
            options.metrics = true;
            continue;
        }
        if (option == "--mono") {
            options.mono = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", option.c_str());
            return false;
        }
        const char* value = argv[++i];
        int number = 0;
        ColourPair pair;
        if (option == "--height" && ParseInt(value, -1000, 1000, number) && number != 0) {
            options.heights.push_back(number);
        } else if (option == "--canvas" && ParseInt(value, 1, 4000, number)) {
            options.canvas = number;
        } else if (option == "--origin" && ParseInt(value, -4000, 4000, number)) {
            options.origin = number;
            options.originGiven = true;
        } else if (option == "--colours" && ParseColours(value, pair)) {
            options.colours.push_back(pair);
        } else {
            std::fprintf(stderr, "bad option or value: %s %s\n", option.c_str(), value);
            return false;
        }
        options.longNames = true;
    }
    if (argc - i < 2) {
        std::fprintf(stderr,
                     "usage: fidelity [--height H]... [--canvas N] [--origin N] "
                     "[--colours RRGGBB:RRGGBB]... [--horizontal-only] [--metrics] [--mono] "
                     "FACE HEX...\n");
        return false;
    }
    options.face = argv[i++];
    if (options.face.empty() || options.face.size() + 1 >= LF_FACESIZE) {
        std::fprintf(stderr, "the face name must have 1 to %d characters\n", LF_FACESIZE - 2);
        return false;
    }
    for (; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long codePoint = std::strtoul(argv[i], &end, 16);
        if (end == argv[i] || *end != '\0' || codePoint == 0 || codePoint > 0xFFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            std::fprintf(stderr, "not a code point of the Basic Multilingual Plane: %s\n", argv[i]);
            return false;
        }
        options.codePoints.push_back(static_cast<unsigned>(codePoint));
        options.hexNames.push_back(argv[i]);
    }
    if (options.heights.empty()) {
        options.heights.push_back(30);
        if (!options.longNames) {
            options.canvas = 48;
            options.origin = 9;
            options.originGiven = true;
        }
    }
    if (options.colours.empty()) {
        options.colours.push_back({"000000-FFFFFF", RGB(0, 0, 0), RGB(255, 255, 255)});
    }
    return true;
}

struct Drawing {
    int canvas;
    int origin;
    COLORREF text;
    COLORREF back;
};

bool Draw(HDC hDC, HFONT hFont, const Drawing& drawing, unsigned codePoint,
          const std::string& fileName) {
    HBITMAP hbm = Create24BitBitmap(drawing.canvas, drawing.canvas);
    if (!hbm) {
        std::fprintf(stderr, "%s: no canvas (error %lu)\n", fileName.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    HBRUSH background = CreateSolidBrush(drawing.back);
    if (!background) {
        std::fprintf(stderr, "%s: no brush (error %lu)\n", fileName.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        DeleteObject(hbm);
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(hDC, hbm);
    HGDIOBJ oldFont = SelectObject(hDC, hFont);
    SetTextColor(hDC, drawing.text);
    SetBkColor(hDC, drawing.back);
    RECT all = {0, 0, drawing.canvas, drawing.canvas};
    FillRect(hDC, &all, background);
    const WCHAR text[1] = {static_cast<WCHAR>(codePoint)};
    const BOOL drawn = TextOutW(hDC, drawing.origin, drawing.origin, text, 1);
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldBitmap);
    const BOOL saved = drawn && SaveBitmapToFile(fileName.c_str(), hbm);
    if (!saved) {
        std::fprintf(stderr, "%s: %s failed (error %lu)\n", fileName.c_str(),
                     drawn ? "SaveBitmapToFile" : "TextOutW",
                     static_cast<unsigned long>(GetLastError()));
    }
    DeleteObject(background);
    DeleteObject(hbm);
    return saved;
}

HFONT MakeFont(const std::string& face, int height, bool mono) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = height;
    if (mono) {
        lf.lfQuality = NONANTIALIASED_QUALITY;
    }
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, face.c_str());
    return CreateFontIndirectA(&lf);
}

bool PrintMetrics(HDC hDC, HFONT hFont, const char* prefix, int height) {
    HGDIOBJ oldFont = SelectObject(hDC, hFont);
    TEXTMETRICW tm;
    std::memset(&tm, 0, sizeof tm);
    const BOOL got = GetTextMetricsW(hDC, &tm);
    SelectObject(hDC, oldFont);
    if (!got) {
        std::fprintf(stderr, "no text metrics at height %d\n", height);
        return false;
    }
    std::printf("metrics %c %d %ld %ld %ld %ld %ld\n", prefix[0], height,
                static_cast<long>(tm.tmAscent), static_cast<long>(tm.tmDescent),
                static_cast<long>(tm.tmHeight), static_cast<long>(tm.tmInternalLeading),
                static_cast<long>(tm.tmExternalLeading));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        return 1;
    }
    HDC hDC = CreateCompatibleDC(nullptr);
    if (!hDC) {
        std::fprintf(stderr, "no device context\n");
        return 1;
    }
    SetBkMode(hDC, OPAQUE);

    bool ok = true;
    struct Form {
        const char* prefix;
        std::string face;
    };
    std::vector<Form> forms = {{"h-", options.face}};
    if (!options.horizontalOnly) {
        forms.push_back({"v-", "@" + options.face});
    }
    for (const Form& form : forms) {
        for (int height : options.heights) {
            HFONT hFont = MakeFont(form.face, height, options.mono);
            if (!hFont) {
                std::fprintf(stderr, "no font for \"%s\" at height %d\n", form.face.c_str(),
                             height);
                ok = false;
                continue;
            }
            if (options.metrics) {
                ok = PrintMetrics(hDC, hFont, form.prefix, height) && ok;
            }
            const int size = height > 0 ? height : -height;
            for (const ColourPair& pair : options.colours) {
                const Drawing drawing = {options.canvas > 0 ? options.canvas : 2 * size,
                                         options.originGiven ? options.origin : size / 2, pair.text,
                                         pair.back};
                const std::string stem =
                    options.longNames ? form.prefix + std::to_string(height) + "-" + pair.name + "-"
                                      : std::string(form.prefix);
                for (std::size_t c = 0; c < options.codePoints.size(); ++c) {
                    ok = Draw(hDC, hFont, drawing, options.codePoints[c],
                              stem + options.hexNames[c] + ".bmp") &&
                         ok;
                }
            }
            DeleteObject(hFont);
        }
    }
    DeleteDC(hDC);
    return ok ? 0 : 1;
}
