// Tells, character by character, whether a font's vertical-writing form ("@FACE") draws the
// glyph as the horizontal form does or turned a quarter turn, for a font whose glyphs are all
// one shape that no turn or mirror maps to itself (made by turning_fonts.py).
//
//   turning [--height H] [--grey] [--show] FACE FIRST[-LAST]...
//
// Every code point of the ranges (hexadecimal, U+0001 to U+10FFFF, surrogates left out; one
// beyond the first plane is drawn from its surrogate pair) is drawn alone with FACE and with
// "@FACE" at cell height H (default 24), black on white, without grey unless --grey, and one
// line is printed per code point:
//   XXXX unturned  the vertical drawing is the horizontal one
//   XXXX turned    it is the horizontal one turned a quarter turn counter-clockwise
//   XXXX turned-cw it is the horizontal one turned clockwise
//   XXXX blank     the horizontal drawing is empty (the character draws an empty glyph)
//   XXXX other WxH WxH   neither (the inked boxes of the two drawings, horizontal first)
// A drawing is compared by its inked pixels, cut to their box, so its place plays no part. With
// --grey a pixel counts as inked when it is darker than mid-grey, and "~" after the class says
// the closest of the three differs in a few pixels. --show prints both inked boxes after each
// line, '#' for ink.
//
// The same source builds against the real Windows API and against the stand-in. Exit status 0
// when every drawing was made, 1 when one could not be (the reason on standard error), 2 for a
// wrong command line.
#include "drawing_tool.h"
#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Range {
    unsigned first;
    unsigned last;
};

struct Options {
    int height = 24;
    bool grey = false;
    bool show = false;
    std::string face;
    std::vector<Range> ranges;
};

bool ParseCodePoint(const std::string& text, unsigned& value) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0' || parsed == 0 || parsed > 0x10FFFF) {
        return false;
    }
    value = static_cast<unsigned>(parsed);
    return true;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--grey") {
            options.grey = true;
        } else if (option == "--show") {
            options.show = true;
        } else if (option == "--height" && i + 1 < argc) {
            char* end = nullptr;
            const long height = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || height < 4 || height > 200) {
                std::fprintf(stderr, "--height needs a cell height from 4 to 200\n");
                return false;
            }
            options.height = static_cast<int>(height);
        } else {
            std::fprintf(stderr, "bad option: %s\n", option.c_str());
            return false;
        }
    }
    if (argc - i < 2) {
        std::fprintf(stderr,
                     "usage: turning [--height H] [--grey] [--show] FACE FIRST[-LAST]...\n");
        return false;
    }
    options.face = argv[i++];
    if (!drawing_tool::FaceNameFits(options.face)) {
        return false;
    }
    for (; i < argc; ++i) {
        const std::string text = argv[i];
        const std::size_t dash = text.find('-');
        Range range{};
        const bool parsed =
            dash == std::string::npos
                ? ParseCodePoint(text, range.first) && ((range.last = range.first), true)
                : ParseCodePoint(text.substr(0, dash), range.first) &&
                      ParseCodePoint(text.substr(dash + 1), range.last);
        if (!parsed || range.first > range.last) {
            std::fprintf(stderr, "not a range of code points: %s\n", argv[i]);
            return false;
        }
        options.ranges.push_back(range);
    }
    return true;
}

// The inked pixels of a drawing, cut to their box; empty when nothing is inked.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row by row, 1 for ink

    std::uint8_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A canvas of 32-bit pixels, top row first, selected into its own device context.
class Canvas {
public:
    explicit Canvas(int side) : side_(side) {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        std::memset(&info, 0, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = side;
        info.bmiHeader.biHeight = -side;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        bits_ = static_cast<const std::uint32_t*>(bits);
        if (bitmap_) {
            old_ = SelectObject(dc_, bitmap_);
            SetBkMode(dc_, OPAQUE);
            SetTextColor(dc_, RGB(0, 0, 0));
            SetBkColor(dc_, RGB(255, 255, 255));
        }
        white_ = CreateSolidBrush(RGB(255, 255, 255));
    }
    ~Canvas() {
        if (dc_ && bitmap_) {
            SelectObject(dc_, old_);
        }
        if (bitmap_) {
            DeleteObject(bitmap_);
        }
        if (white_) {
            DeleteObject(white_);
        }
        if (dc_) {
            DeleteDC(dc_);
        }
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ready() const { return bits_ != nullptr && white_ != nullptr; }

    // Draws the character with the font at (origin, origin) on white and reads the ink back.
    bool Draw(HFONT font, unsigned codePoint, int origin, bool grey, Ink& ink) {
        RECT all = {0, 0, side_, side_};
        FillRect(dc_, &all, white_);
        HGDIOBJ oldFont = SelectObject(dc_, font);
        WCHAR text[2] = {static_cast<WCHAR>(codePoint), 0};
        int units = 1;
        if (codePoint > 0xFFFF) {
            text[0] = static_cast<WCHAR>(0xD800 + ((codePoint - 0x10000) >> 10));
            text[1] = static_cast<WCHAR>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            units = 2;
        }
        const BOOL drawn = TextOutW(dc_, origin, origin, text, units);
        SelectObject(dc_, oldFont);
        if (!drawn) {
            return false;
        }
#ifdef _WIN32
        GdiFlush();
#endif
        int left = side_, top = side_, right = -1, bottom = -1;
        std::vector<std::uint8_t> inked(static_cast<std::size_t>(side_) *
                                        static_cast<std::size_t>(side_));
        for (int y = 0; y < side_; ++y) {
            for (int x = 0; x < side_; ++x) {
                const std::size_t at =
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) +
                    static_cast<std::size_t>(x);
                const std::uint32_t p = bits_[at] & 0xFFFFFF;
                const unsigned sum = (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16);
                const bool dark = grey ? sum < 3 * 128 : p != 0xFFFFFF;
                if (dark) {
                    inked[at] = 1;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ink = Ink{};
        if (right < 0) {
            return true;
        }
        ink.width = right - left + 1;
        ink.height = bottom - top + 1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                ink.pixels.push_back(
                    inked[static_cast<std::size_t>(y) * static_cast<std::size_t>(side_) +
                          static_cast<std::size_t>(x)]);
            }
        }
        return true;
    }

private:
    int side_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HBRUSH white_ = nullptr;
    const std::uint32_t* bits_ = nullptr;
};

enum class Turn { None, CounterClockwise, Clockwise };

// Pixels in which `v` differs from `h` turned as told; -1 when the boxes do not fit.
long Mismatch(const Ink& h, const Ink& v, Turn turn) {
    const bool swapped = turn != Turn::None;
    if (v.width != (swapped ? h.height : h.width) || v.height != (swapped ? h.width : h.height)) {
        return -1;
    }
    long differing = 0;
    for (int y = 0; y < v.height; ++y) {
        for (int x = 0; x < v.width; ++x) {
            std::uint8_t source = 0;
            switch (turn) {
            case Turn::None:
                source = h.At(x, y);
                break;
            case Turn::CounterClockwise: // the horizontal (hx, hy) lands at (hy, W - 1 - hx)
                source = h.At(h.width - 1 - y, x);
                break;
            case Turn::Clockwise: // (hx, hy) lands at (H - 1 - hy, hx)
                source = h.At(y, h.height - 1 - x);
                break;
            }
            differing += source != v.At(x, y);
        }
    }
    return differing;
}

std::string Classify(const Ink& h, const Ink& v, bool grey) {
    if (h.pixels.empty()) {
        return "blank";
    }
    static const struct {
        Turn turn;
        const char* name;
    } kCandidates[] = {{Turn::None, "unturned"},
                       {Turn::CounterClockwise, "turned"},
                       {Turn::Clockwise, "turned-cw"}};
    long best = -1;
    const char* name = nullptr;
    for (const auto& candidate : kCandidates) {
        const long differing = Mismatch(h, v, candidate.turn);
        if (differing >= 0 && (best < 0 || differing < best)) {
            best = differing;
            name = candidate.name;
        }
    }
    // Grey edges may round otherwise when the outline is turned: a few pixels are allowed then.
    const long allowed = grey ? static_cast<long>(h.pixels.size()) / 20 : 0;
    if (best == 0) {
        return name;
    }
    if (best > 0 && best <= allowed) {
        return std::string(name) + "~";
    }
    return "other " + std::to_string(h.width) + "x" + std::to_string(h.height) + " " +
           std::to_string(v.width) + "x" + std::to_string(v.height);
}

void Show(const Ink& ink) {
    for (int y = 0; y < ink.height; ++y) {
        std::string row;
        for (int x = 0; x < ink.width; ++x) {
            row += ink.At(x, y) ? '#' : '.';
        }
        std::printf("  %s\n", row.c_str());
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        return 2;
    }
    // Room for the cell in both forms wherever the drawing point puts it.
    Canvas canvas(3 * options.height);
    HFONT horizontal = drawing_tool::MakeFont(options.face, options.height, !options.grey);
    HFONT vertical = drawing_tool::MakeFont("@" + options.face, options.height, !options.grey);
    if (!canvas.Ready() || !horizontal || !vertical) {
        std::fprintf(stderr, "turning: no canvas or font (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    int status = 0;
    for (const Range& range : options.ranges) {
        for (unsigned c = range.first; c <= range.last; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            Ink h;
            Ink v;
            if (!canvas.Draw(horizontal, c, options.height, options.grey, h) ||
                !canvas.Draw(vertical, c, options.height, options.grey, v)) {
                std::fprintf(stderr, "turning: U+%04X: TextOutW failed (error %lu)\n", c,
                             static_cast<unsigned long>(GetLastError()));
                status = 1;
                continue;
            }
            std::printf("%04X %s\n", c, Classify(h, v, options.grey).c_str());
            if (options.show) {
                Show(h);
                Show(v);
            }
        }
    }
    std::fflush(stdout);
    DeleteObject(horizontal);
    DeleteObject(vertical);
    return status;
}
