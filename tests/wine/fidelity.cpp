// Draws characters with a font in its horizontal and its vertical-writing ("@") form and writes
// each drawing to a BMP file, so that the drawings of two platforms can be compared.
//
//   fidelity [--height H]... [--canvas N] [--origin N] [--colours TEXT:BACK]...
//            [--horizontal-only] [--metrics] [--mono] [--hash [--no-files]]
//            [--code-points FILE] FACE [HEX...]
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
//   --hash              also print one line per drawing, "FORM H T-B HEX HASH", HASH being the
//                       64-bit FNV-1a hash (16 hexadecimal digits) of the drawing's pixels as
//                       bytes R, G, B, top row first, left to right
//   --no-files          write no file (with --hash: the hashes are the whole result)
//   --code-points FILE  also draw the code points listed in FILE (hexadecimal, separated by white
//                       space), after those on the command line
// and the files are h-H-T-B-HEX.bmp and v-H-T-B-HEX.bmp (T and B as given, in capitals).
//
// The drawings are made character by character (every form, height and colour pair of one
// character before the next), and with --hash standard output is flushed after each character,
// so that a caller that sees the program end early knows which characters were drawn.
//
// The same source builds against the real Windows API and against the stand-in. Exit status 0
// when every drawing was written, 1 otherwise, with the reason on standard error.
#include "bitmap_output.h"
#include "drawing_tool.h"
#include "platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<int> heights;
    int canvas = -1; // -1: from the height
    int origin = 0;
    bool originGiven = false;
    std::vector<drawing_tool::ColourPair> colours;
    bool horizontalOnly = false;
    bool metrics = false;
    bool mono = false;
    bool hash = false;
    bool files = true;
    bool longNames = false;
    std::string face;
    std::vector<unsigned> codePoints;
    std::vector<std::string> hexNames;
};

bool AddCodePoint(const std::string& hex, Options& options) {
    char* end = nullptr;
    const unsigned long codePoint = std::strtoul(hex.c_str(), &end, 16);
    if (hex.empty() || !std::isxdigit(static_cast<unsigned char>(hex[0])) || *end != '\0' ||
        codePoint == 0 || codePoint > 0xFFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        std::fprintf(stderr, "not a code point of the Basic Multilingual Plane: %s\n", hex.c_str());
        return false;
    }
    options.codePoints.push_back(static_cast<unsigned>(codePoint));
    options.hexNames.push_back(hex);
    return true;
}

// The code points of a file: hexadecimal numbers separated by white space. A word longer than
// any code point is refused by its first characters.
bool ReadCodePoints(const char* path, Options& options) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read the code point list %s\n", path);
        return false;
    }
    bool ok = true;
    std::string word;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && !std::isspace(c)) {
            if (word.size() <= 8) {
                word.push_back(static_cast<char>(c));
            }
            continue;
        }
        if (!word.empty()) {
            ok = ok && AddCodePoint(word, options);
            word.clear();
        }
        if (c == EOF || !ok) {
            break;
        }
    }
    if (std::ferror(file)) {
        std::fprintf(stderr, "error reading the code point list %s\n", path);
        ok = false;
    }
    std::fclose(file);
    return ok;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    const char* listFile = nullptr;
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
        if (option == "--hash") {
            options.hash = true;
            options.longNames = true;
            continue;
        }
        if (option == "--no-files") {
            options.files = false;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", option.c_str());
            return false;
        }
        const char* value = argv[++i];
        int number = 0;
        drawing_tool::ColourPair pair;
        if (option == "--height" && drawing_tool::ParseInt(value, -1000, 1000, number) &&
            number != 0) {
            options.heights.push_back(number);
        } else if (option == "--canvas" && drawing_tool::ParseInt(value, 1, 4000, number)) {
            options.canvas = number;
        } else if (option == "--origin" && drawing_tool::ParseInt(value, -4000, 4000, number)) {
            options.origin = number;
            options.originGiven = true;
        } else if (option == "--colours" && drawing_tool::ParseColours(value, pair)) {
            options.colours.push_back(pair);
        } else if (option == "--code-points") {
            listFile = value;
        } else {
            std::fprintf(stderr, "bad option or value: %s %s\n", option.c_str(), value);
            return false;
        }
        options.longNames = true;
    }
    if (argc - i < (listFile ? 1 : 2)) {
        std::fprintf(stderr,
                     "usage: fidelity [--height H]... [--canvas N] [--origin N] "
                     "[--colours RRGGBB:RRGGBB]... [--horizontal-only] [--metrics] [--mono] "
                     "[--hash [--no-files]] [--code-points FILE] FACE [HEX...]\n");
        return false;
    }
    options.face = argv[i++];
    if (!drawing_tool::FaceNameFits(options.face)) {
        return false;
    }
    for (; i < argc; ++i) {
        if (!AddCodePoint(argv[i], options)) {
            return false;
        }
    }
    if (listFile && !ReadCodePoints(listFile, options)) {
        return false;
    }
    if (!options.files && !options.hash) {
        std::fprintf(stderr, "--no-files leaves nothing to show without --hash\n");
        return false;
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

// One canvas of a given side, reused for every drawing of that size.
struct Canvas {
    int side = 0;
    HBITMAP bitmap = nullptr;
    std::vector<BYTE> bits; // the read-back, for the hash
};

bool Draw(HDC hDC, HFONT hFont, const Drawing& drawing, unsigned codePoint, Canvas& canvas,
          const Options& options, const std::string& name) {
    HBRUSH background = CreateSolidBrush(drawing.back);
    if (!background) {
        std::fprintf(stderr, "%s: no brush (error %lu)\n", name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(hDC, canvas.bitmap);
    HGDIOBJ oldFont = SelectObject(hDC, hFont);
    SetTextColor(hDC, drawing.text);
    SetBkColor(hDC, drawing.back);
    RECT all = {0, 0, drawing.canvas, drawing.canvas};
    FillRect(hDC, &all, background);
    const WCHAR text[1] = {static_cast<WCHAR>(codePoint)};
    const BOOL drawn = TextOutW(hDC, drawing.origin, drawing.origin, text, 1);
    SelectObject(hDC, oldFont);
    SelectObject(hDC, oldBitmap);
    DeleteObject(background);
    if (!drawn) {
        std::fprintf(stderr, "%s: TextOutW failed (error %lu)\n", name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    if (options.hash) {
        if (!drawing_tool::ReadPixels(hDC, canvas.bitmap, canvas.side, canvas.side, canvas.bits)) {
            std::fprintf(stderr, "%s: GetDIBits failed (error %lu)\n", name.c_str(),
                         static_cast<unsigned long>(GetLastError()));
            return false;
        }
    }
    if (options.files && !SaveBitmapToFile((name + ".bmp").c_str(), canvas.bitmap)) {
        std::fprintf(stderr, "%s.bmp: SaveBitmapToFile failed (error %lu)\n", name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    return true;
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
    // Every font of the run, made once: one per form and height.
    struct Font {
        const char* prefix;
        int height;
        HFONT handle;
    };
    std::vector<Font> fonts;
    std::vector<std::string> faces = {options.face};
    if (!options.horizontalOnly) {
        faces.push_back("@" + options.face);
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const char* prefix = f == 0 ? "h-" : "v-";
        for (int height : options.heights) {
            HFONT hFont = drawing_tool::MakeFont(faces[f], height, options.mono);
            if (!hFont) {
                std::fprintf(stderr, "no font for \"%s\" at height %d\n", faces[f].c_str(), height);
                ok = false;
                continue;
            }
            if (options.metrics) {
                ok = PrintMetrics(hDC, hFont, prefix, height) && ok;
            }
            fonts.push_back({prefix, height, hFont});
        }
    }
    // One canvas per side length.
    std::vector<Canvas> canvases;
    auto canvasFor = [&](int side) -> Canvas* {
        for (Canvas& canvas : canvases) {
            if (canvas.side == side) {
                return &canvas;
            }
        }
        Canvas canvas;
        canvas.side = side;
        canvas.bitmap = Create24BitBitmap(side, side);
        if (!canvas.bitmap) {
            std::fprintf(stderr, "no canvas of %d pixels (error %lu)\n", side,
                         static_cast<unsigned long>(GetLastError()));
            return nullptr;
        }
        if (options.hash) {
            canvas.bits.resize((static_cast<std::size_t>(side) * 3 + 3) / 4 * 4 * side);
        }
        canvases.push_back(std::move(canvas));
        return &canvases.back();
    };

    for (std::size_t c = 0; c < options.codePoints.size(); ++c) {
        for (const Font& font : fonts) {
            const int size = font.height > 0 ? font.height : -font.height;
            for (const drawing_tool::ColourPair& pair : options.colours) {
                const Drawing drawing = {options.canvas > 0 ? options.canvas : 2 * size,
                                         options.originGiven ? options.origin : size / 2, pair.text,
                                         pair.back};
                Canvas* canvas = canvasFor(drawing.canvas);
                if (!canvas) {
                    ok = false;
                    continue;
                }
                const std::string stem =
                    options.longNames
                        ? font.prefix + std::to_string(font.height) + "-" + pair.name + "-"
                        : std::string(font.prefix);
                const std::string name = stem + options.hexNames[c];
                if (!Draw(hDC, font.handle, drawing, options.codePoints[c], *canvas, options,
                          name)) {
                    ok = false;
                    continue;
                }
                if (options.hash) {
                    std::printf("%c %d %s %04X %016llx\n", font.prefix[0], font.height,
                                pair.name.c_str(), options.codePoints[c],
                                drawing_tool::PixelHash(canvas->bits, canvas->side, canvas->side));
                }
            }
        }
        if (options.hash) {
            std::fflush(stdout);
        }
    }
    for (const Canvas& canvas : canvases) {
        DeleteObject(canvas.bitmap);
    }
    for (const Font& font : fonts) {
        DeleteObject(font.handle);
    }
    DeleteDC(hDC);
    return ok ? 0 : 1;
}
