// Fuzz target: the font path. Each input becomes a font file, installed as the only font of a
// private fontconfig setup (FONTCONFIG_FILE names a fonts.conf in a temporary directory, and
// each input gets a fresh configuration holding only its font file), and two characters are drawn
// with TextOutW in the horizontal and the vertical-writing ("@") form, then the metrics are asked
// for.
//
// The font is either the input's bytes as they are, or the committed test font with patches
// applied to its tables (the name table is never patched, so fontconfig keeps seeing the family
// "Morvanteline" while everything else is malformed or truncated).
//
// Input: form (1 byte: bit 0 patches, else a whole file); height (1 byte, signed); quality
// (1 byte: 3 draws without antialiasing); flags (1 byte: bit 0 TRANSPARENT, bit 1 TA_BASELINE,
// bit 2 bold, bit 3 italic, bit 4 sixteen times the height, bits 5-7 the character set asked:
// default, ANSI, SHIFTJIS, GB2312, BIG5, HANGUL); position (1 byte, signed); two UTF-16 code
// units (2 bytes each); then the font file, or patches: table index (1 byte, counted among the
// tables other than 'name'), operation (1 byte: 0 overwrite, 1 truncate, 2 xor), offset (2 bytes,
// within the table), count (1 byte), that many bytes.
#include "fuzz_support.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvfuzz;

namespace {

struct Setup {
    TempDir root{"morv-fuzz-font"};
    std::string fontDir = root.path() + "/fonts";
    std::vector<std::uint8_t> baseFont;
    unsigned serial = 0;
    std::string current; // the font file installed now
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

// The committed font with the input's patches applied in place (a truncation shortens the
// table's length in the directory).
std::vector<std::uint8_t> Patched(Reader& in) {
    std::vector<std::uint8_t> font = TheSetup().baseFont;
    if (font.size() < 12) {
        return font;
    }
    const std::size_t tables = static_cast<std::size_t>(font[4] << 8 | font[5]);
    struct Entry {
        std::size_t record; // offset of the directory record
        std::size_t offset;
        std::size_t length;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (Be32(font, record) == 0x6E616D65) { // 'name'
            continue;
        }
        entries.push_back({record, Be32(font, record + 8), Be32(font, record + 12)});
    }
    if (entries.empty()) {
        return font;
    }
    while (in.Remaining() >= 5) {
        Entry& e = entries[in.U8() % entries.size()];
        const std::uint8_t operation = in.U8();
        const std::size_t length =
            std::min(e.length, font.size() - std::min(font.size(), e.offset));
        const std::size_t offset = length == 0 ? 0 : in.U16() % length;
        if (length == 0) {
            in.U16();
        }
        const std::size_t count = in.U8();
        switch (operation % 3) {
        case 1:
            e.length = offset;
            PutBe32(font, e.record + 12, static_cast<std::uint32_t>(offset));
            for (std::size_t i = 0; i < count; ++i) {
                in.U8();
            }
            break;
        default:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t b = in.U8();
                if (offset + i < length) {
                    std::uint8_t& target = font[e.offset + offset + i];
                    target = operation % 3 == 0 ? b : static_cast<std::uint8_t>(target ^ b);
                }
            }
            break;
        }
    }
    return font;
}

// Installs `font` as the only font (under a new name each time, so that nothing keyed by the
// file's name is reused): a fresh fontconfig configuration holding just that file becomes the
// current one. Building the configuration from the file directly, rather than loading
// fonts.conf and scanning its directory again, keeps each input fast.
void Install(const std::vector<std::uint8_t>& font) {
    Setup& setup = TheSetup();
    if (!setup.current.empty()) {
        unlink(setup.current.c_str());
    }
    setup.current = setup.fontDir + "/Morvanteline-" + std::to_string(setup.serial++) + ".ttf";
    std::ofstream(setup.current, std::ios::binary)
        .write(reinterpret_cast<const char*>(font.data()),
               static_cast<std::streamsize>(font.size()));
    FcConfig* config = FcConfigCreate();
    FUZZ_CHECK(config != nullptr);
    // A file fontconfig cannot read is simply not offered: text then draws nothing.
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(setup.current.c_str()));
    FUZZ_CHECK(FcConfigSetCurrent(config));
    FcConfigDestroy(config); // the current configuration keeps its own reference
}

// Replaces the input's configuration with an empty one, which frees the font's patterns (held
// through fontconfig's offset-encoded pointers, which the leak checker cannot follow).
void Uninstall() {
    FcConfig* empty = FcConfigCreate();
    FUZZ_CHECK(empty != nullptr);
    FUZZ_CHECK(FcConfigSetCurrent(empty));
    FcConfigDestroy(empty);
}

} // namespace

// In sanitized builds: errors that AddressSanitizer sees inside fontconfig's own library calls
// are suppressed (tests/fuzz/asan.supp); every fault in the project's code is still reported.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "suppressions=" MORV_ASAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup& setup = TheSetup();
    const std::string cache = setup.root.path() + "/cache";
    FUZZ_CHECK(mkdir(setup.fontDir.c_str(), 0755) == 0 && mkdir(cache.c_str(), 0755) == 0);
    const std::string conf = setup.root.path() + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                        << "<fontconfig>\n  <dir>" << setup.fontDir << "</dir>\n  <cachedir>"
                        << cache << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    setenv("HOME", setup.root.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::ifstream in(MORV_TEST_FONT, std::ios::binary);
    setup.baseFont.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FUZZ_CHECK(!setup.baseFont.empty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t form = in.U8();
    const auto height = static_cast<std::int8_t>(in.U8());
    const std::uint8_t quality = in.U8();
    const std::uint8_t flags = in.U8();
    const auto position = static_cast<std::int8_t>(in.U8());
    const std::array<WCHAR, 2> text = {static_cast<WCHAR>(in.U16()), static_cast<WCHAR>(in.U16())};
    const std::vector<std::uint8_t> fontBytes = (form & 1) != 0 ? Patched(in) : in.Rest();
    Install(fontBytes);
    // The committed font, unharmed, must draw an A asked for at a sensible size and place.
    const bool mustDraw = fontBytes == TheSetup().baseFont && text[0] == u'A' && height >= 10 &&
                          height <= 60 && (flags & 0x12) == 0 && position >= 0 && position <= 10;

    static const BYTE kCharSets[] = {DEFAULT_CHARSET, ANSI_CHARSET,        SHIFTJIS_CHARSET,
                                     GB2312_CHARSET,  CHINESEBIG5_CHARSET, HANGUL_CHARSET,
                                     DEFAULT_CHARSET, DEFAULT_CHARSET};
    // A 24-bit canvas a little larger than the 30-pixel cell.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    Gdi canvas(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
    FUZZ_CHECK(canvas.get() != nullptr);

    for (const char* face : {"Morvanteline", "@Morvanteline"}) {
        LOGFONTA lf{};
        lf.lfHeight = (flags & 16) != 0 ? height * 16 : height;
        lf.lfWeight = (flags & 4) != 0 ? 700 : 400;
        lf.lfItalic = (flags & 8) != 0 ? 1 : 0;
        lf.lfCharSet = kCharSets[flags >> 5];
        lf.lfQuality = quality;
        lstrcpyA(lf.lfFaceName, face);
        Gdi font(CreateFontIndirectA(&lf));
        FUZZ_CHECK(font.get() != nullptr);
        Dc dc;
        FUZZ_CHECK(dc.get() != nullptr);
        HGDIOBJ oldBitmap = SelectObject(dc.get(), canvas.get());
        HGDIOBJ oldFont = SelectObject(dc.get(), font.get());
        FUZZ_CHECK(oldBitmap != nullptr && oldFont != nullptr);
        SetBkMode(dc.get(), (flags & 1) != 0 ? TRANSPARENT : OPAQUE);
        SetTextAlign(dc.get(), (flags & 2) != 0 ? TA_BASELINE : TA_TOP | TA_LEFT);
        SetTextColor(dc.get(), RGB(0, 0, 0));
        SetBkColor(dc.get(), RGB(255, 255, 255));
        const RECT all{0, 0, 40, 40};
        FUZZ_CHECK(FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
        FUZZ_CHECK(TextOutW(dc.get(), position, position, text.data(), 1));
        if (mustDraw) {
            int inked = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    inked += GetPixel(dc.get(), x, y) != RGB(255, 255, 255) ? 1 : 0;
                }
            }
            FUZZ_CHECK(inked > 0);
        }
        FUZZ_CHECK(TextOutW(dc.get(), position, position, text.data(), 2));
        FUZZ_CHECK(TextOutW(dc.get(), 5, 5, text.data() + 1, 1));
        TEXTMETRICW tm{};
        if (GetTextMetricsW(dc.get(), &tm)) {
            FUZZ_CHECK(tm.tmHeight == tm.tmAscent + tm.tmDescent);
        }
        // Drawing leaves every pixel of the canvas readable.
        FUZZ_CHECK(GetPixel(dc.get(), 39, 39) != CLR_INVALID);
        SelectObject(dc.get(), oldFont);
        SelectObject(dc.get(), oldBitmap);
    }
    Uninstall();
    return 0;
}
