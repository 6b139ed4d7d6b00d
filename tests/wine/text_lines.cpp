// Draws lines of text, each with one TextOutW of the whole line, with a font in its horizontal
// and its vertical-writing ("@") form, and writes each drawing to a BMP file, so that the
// drawings of two platforms can be compared line by line.
//
//   textlines [--height H]... [--colours TEXT:BACK]... [--horizontal-only] [--mono]
//             [--hash [--no-files]] FACE LINES
//
// LINES is a UTF-8 file of at most 1000 lines; every line that is not empty is drawn (a line
// ending in CR LF loses the CR), numbered by its line in the file from 1. A line holds at most
// MAX_CODE_POINTS code points; a line that is not UTF-8 stops the run before anything is drawn.
//
// Every line is drawn with face FACE and with face "@FACE" (unless --horizontal-only), at every
// cell height H (1 to 1000, or with a minus sign the em height; default 30) and in every colour
// pair (RRGGBB text colour and background colour, default 000000:FFFFFF), with DEFAULT_CHARSET,
// in OPAQUE mode, from the point (|H|/2, |H|/2) of a fresh 24-bit canvas filled with the
// background colour, 2|H| high and (n + 1)|H| wide for a line of n code points, a size that
// depends on the line and the height only, so that both platforms draw on the same canvas.
// --mono asks for black and white glyphs (NONANTIALIASED_QUALITY).
//
// The files are FORM-H-T-B-LNNN.bmp (FORM h or v, T and B in capitals, NNN the line's number in
// three or more digits). --hash also prints one line per drawing, "FORM H T-B N HASH", HASH being
// the 64-bit FNV-1a hash (16 hexadecimal digits) of the drawing's pixels as bytes R, G, B, top row
// first, left to right; --no-files writes no file. Standard output is flushed after each line of
// text, so that a caller that sees the program end early knows which lines were drawn.
//
// The same source builds against the real Windows API and against the stand-in. Exit status 0
// when every drawing was made, 1 otherwise, with the reason on standard error.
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

constexpr int kMaxCodePoints = 200;
constexpr int kMaxLines = 1000;
constexpr int kMaxCanvasWidth = 32000;

struct TextLine {
    int number;               // the line's number in the file, from 1
    std::vector<WCHAR> units; // UTF-16
    int codePoints;
};

struct Options {
    std::vector<int> heights;
    std::vector<drawing_tool::ColourPair> colours;
    bool horizontalOnly = false;
    bool mono = false;
    bool hash = false;
    bool files = true;
    std::string face;
    std::vector<TextLine> lines;
};

// Decodes one line of UTF-8 into UTF-16; false for bytes that are not UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included) or a NUL.
bool DecodeLine(const std::string& bytes, TextLine& line) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= bytes.size() && extra > 0) {
            return false; // the sequence runs past the line's end
        }
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp == 0 || cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (cp >= 0x10000) {
            line.units.push_back(static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10)));
            line.units.push_back(static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            line.units.push_back(static_cast<WCHAR>(cp));
        }
        ++line.codePoints;
    }
    return true;
}

bool ReadLines(const char* path, Options& options) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read the lines file %s\n", path);
        return false;
    }
    bool ok = true;
    std::string bytes;
    int number = 1;
    auto finish = [&]() {
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
        if (!bytes.empty()) {
            TextLine line{number, {}, 0};
            if (!DecodeLine(bytes, line)) {
                std::fprintf(stderr, "%s: line %d is not UTF-8\n", path, number);
                ok = false;
            } else if (line.codePoints > kMaxCodePoints) {
                std::fprintf(stderr, "%s: line %d has more than %d characters\n", path, number,
                             kMaxCodePoints);
                ok = false;
            } else {
                options.lines.push_back(std::move(line));
            }
        }
        bytes.clear();
        ++number;
    };
    for (int c = std::fgetc(file); ok; c = std::fgetc(file)) {
        if (c == EOF) {
            finish();
            break;
        }
        if (c == '\n') {
            finish();
            if (number > kMaxLines + 1) {
                std::fprintf(stderr, "%s: more than %d lines\n", path, kMaxLines);
                ok = false;
            }
            continue;
        }
        if (bytes.size() <= 4 * kMaxCodePoints + 1) {
            bytes.push_back(static_cast<char>(c));
        }
    }
    if (ok && std::ferror(file)) {
        std::fprintf(stderr, "error reading the lines file %s\n", path);
        ok = false;
    }
    std::fclose(file);
    if (ok && options.lines.empty()) {
        std::fprintf(stderr, "%s holds no line to draw\n", path);
        ok = false;
    }
    return ok;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--horizontal-only") {
            options.horizontalOnly = true;
            continue;
        }
        if (option == "--mono") {
            options.mono = true;
            continue;
        }
        if (option == "--hash") {
            options.hash = true;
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
        } else if (option == "--colours" && drawing_tool::ParseColours(value, pair)) {
            options.colours.push_back(pair);
        } else {
            std::fprintf(stderr, "bad option or value: %s %s\n", option.c_str(), value);
            return false;
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: textlines [--height H]... [--colours RRGGBB:RRGGBB]... "
                             "[--horizontal-only] [--mono] [--hash [--no-files]] FACE LINES\n");
        return false;
    }
    options.face = argv[i];
    if (!drawing_tool::FaceNameFits(options.face) || !ReadLines(argv[i + 1], options)) {
        return false;
    }
    if (!options.files && !options.hash) {
        std::fprintf(stderr, "--no-files leaves nothing to show without --hash\n");
        return false;
    }
    if (options.heights.empty()) {
        options.heights.push_back(30);
    }
    if (options.colours.empty()) {
        options.colours.push_back({"000000-FFFFFF", RGB(0, 0, 0), RGB(255, 255, 255)});
    }
    return true;
}

std::string LineName(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "L%03d", number);
    return digits;
}

// Draws one line on a canvas of its own; prints its hash with --hash.
bool DrawLine(HDC hDC, HFONT hFont, char form, int height, const drawing_tool::ColourPair& pair,
              const TextLine& line, const Options& options) {
    const int size = height > 0 ? height : -height;
    const long long wide = static_cast<long long>(line.codePoints + 1) * size;
    const int width = static_cast<int>(wide < kMaxCanvasWidth ? wide : kMaxCanvasWidth);
    const int high = 2 * size;
    const std::string name = std::string(1, form) + "-" + std::to_string(height) + "-" + pair.name +
                             "-" + LineName(line.number);
    HBITMAP canvas = Create24BitBitmap(width, high);
    HBRUSH background = CreateSolidBrush(pair.back);
    bool ok = canvas != nullptr && background != nullptr;
    if (!ok) {
        std::fprintf(stderr, "%s: no canvas or brush (error %lu)\n", name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
    }
    if (ok) {
        HGDIOBJ oldBitmap = SelectObject(hDC, canvas);
        HGDIOBJ oldFont = SelectObject(hDC, hFont);
        SetTextColor(hDC, pair.text);
        SetBkColor(hDC, pair.back);
        RECT all = {0, 0, width, high};
        FillRect(hDC, &all, background);
        const BOOL drawn = TextOutW(hDC, size / 2, size / 2, line.units.data(),
                                    static_cast<int>(line.units.size()));
        if (!drawn) {
            std::fprintf(stderr, "%s: TextOutW failed (error %lu)\n", name.c_str(),
                         static_cast<unsigned long>(GetLastError()));
            ok = false;
        }
        SelectObject(hDC, oldFont);
        SelectObject(hDC, oldBitmap);
    }
    // Read back once the canvas is selected into no context, as the platform requires.
    if (ok && options.hash) {
        std::vector<BYTE> bits;
        if (!drawing_tool::ReadPixels(hDC, canvas, width, high, bits)) {
            std::fprintf(stderr, "%s: GetDIBits failed (error %lu)\n", name.c_str(),
                         static_cast<unsigned long>(GetLastError()));
            ok = false;
        } else {
            std::printf("%c %d %s %d %016llx\n", form, height, pair.name.c_str(), line.number,
                        drawing_tool::PixelHash(bits, width, high));
        }
    }
    if (ok && options.files && !SaveBitmapToFile((name + ".bmp").c_str(), canvas)) {
        std::fprintf(stderr, "%s.bmp: SaveBitmapToFile failed (error %lu)\n", name.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        ok = false;
    }
    if (background) {
        DeleteObject(background);
    }
    if (canvas) {
        DeleteObject(canvas);
    }
    return ok;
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
    struct Font {
        char form;
        int height;
        HFONT handle;
    };
    std::vector<Font> fonts;
    std::vector<std::string> faces = {options.face};
    if (!options.horizontalOnly) {
        faces.push_back("@" + options.face);
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (int height : options.heights) {
            HFONT hFont = drawing_tool::MakeFont(faces[f], height, options.mono);
            if (!hFont) {
                std::fprintf(stderr, "no font for \"%s\" at height %d\n", faces[f].c_str(), height);
                ok = false;
                continue;
            }
            fonts.push_back({f == 0 ? 'h' : 'v', height, hFont});
        }
    }
    for (const TextLine& line : options.lines) {
        for (const Font& font : fonts) {
            for (const drawing_tool::ColourPair& pair : options.colours) {
                ok = DrawLine(hDC, font.handle, font.form, font.height, pair, line, options) && ok;
            }
        }
        if (options.hash) {
            std::fflush(stdout);
        }
    }
    for (const Font& font : fonts) {
        DeleteObject(font.handle);
    }
    DeleteDC(hDC);
    return ok ? 0 : 1;
}
