// Fuzz target: GSUB tables, through the characters drawn alone (HarfBuzz's shaping with the
// measured features) and the vertical substitution (the lookups read by font_gsub.cpp). Each
// input's table becomes the GSUB of a font that maps nearly every character of the Basic
// Multilingual Plane to one glyph (tests/wine/shaping_fonts.py "none", three glyphs, the Latin-1
// code page), installed alone in a fresh fontconfig configuration; its characters are drawn one
// at a time in both forms. Every drawing must succeed and end within the budgets (font_budget.h):
// a hang or a runaway allocation is a finding.
//
// Input: height (1 byte, signed; 0 stands for 30); flags (1 byte: bits 0-2 the character set
// asked: default, ANSI, SHIFTJIS, GB2312, BIG5, HANGUL, default, default; bit 3 without
// antialiasing); count (1 byte, at most 8 used); that many UTF-16 code units (2 bytes each); then
// the GSUB table.
#include "check_canvas.h"
#include "fuzz_support.h"
#include "standin_font_caches.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <unistd.h>

using namespace morvfuzz;

namespace {

struct Setup {
    TempDir root{"morv-fuzz-gsub"};
    std::vector<std::uint8_t> base; // the shaping font without GSUB
    std::string font = root.path() + "/font.ttf";
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Replaces the input's configuration with an empty one, which frees the font's patterns (held
// through fontconfig's offset-encoded pointers, which the leak checker cannot follow).
void Uninstall() {
    FcConfig* empty = FcConfigCreate();
    if (empty != nullptr) {
        FcConfigSetCurrent(empty);
        FcConfigDestroy(empty);
    }
    unlink(TheSetup().font.c_str());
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
    const std::string conf = setup.root.path() + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" << cache
                        << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    setenv("HOME", setup.root.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    std::ifstream in(MORV_SHAPING_FONT, std::ios::binary);
    setup.base.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FUZZ_CHECK(setup.base.size() >= 12);
    SetFailureCleanup(Uninstall);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const auto height = static_cast<std::int8_t>(in.U8());
    const std::uint8_t flags = in.U8();
    const unsigned count = std::min<unsigned>(in.U8(), 8);
    std::vector<WCHAR> text;
    for (unsigned i = 0; i < count; ++i) {
        text.push_back(static_cast<WCHAR>(in.U16()));
    }
    Setup& setup = TheSetup();
    const std::vector<std::uint8_t> font = WithTable(setup.base, 0x47535542, in.Rest()); // GSUB
    std::ofstream(setup.font, std::ios::binary)
        .write(reinterpret_cast<const char*>(font.data()),
               static_cast<std::streamsize>(font.size()));
    FcConfig* config = FcConfigCreate();
    FUZZ_CHECK(config != nullptr);
    FUZZ_CHECK(
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(setup.font.c_str())));
    FUZZ_CHECK(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    StandinResetFontCaches(); // the configuration is this target's, not one the stand-in makes

    Gdi canvas(morv_test::MakeTopDownBitmap(nullptr, 40, 40));
    FUZZ_CHECK(canvas.get() != nullptr);
    for (const char* face : {"Morv Shaping None", "@Morv Shaping None"}) {
        LOGFONTA lf{};
        lf.lfHeight = height != 0 ? height : 30;
        lf.lfCharSet = CharSetChoice(flags);
        lf.lfQuality = (flags & 8) != 0 ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
        lstrcpyA(lf.lfFaceName, face);
        Gdi hfont(CreateFontIndirectA(&lf));
        FUZZ_CHECK(hfont.get() != nullptr);
        Dc dc;
        FUZZ_CHECK(dc.get() != nullptr);
        HGDIOBJ oldBitmap = SelectObject(dc.get(), canvas.get());
        HGDIOBJ oldFont = SelectObject(dc.get(), hfont.get());
        FUZZ_CHECK(oldBitmap != nullptr && oldFont != nullptr);
        // The font is found whatever its GSUB holds: the face's other tables are sound.
        TEXTMETRICW tm{};
        FUZZ_CHECK(GetTextMetricsW(dc.get(), &tm));
        for (const WCHAR c : text) {
            FUZZ_CHECK(TextOutW(dc.get(), 2, 2, &c, 1));
        }
        FUZZ_CHECK(GetPixel(dc.get(), 39, 39) != CLR_INVALID);
        SelectObject(dc.get(), oldFont);
        SelectObject(dc.get(), oldBitmap);
    }
    Uninstall();
    return 0;
}
