// Fuzz target: the font path. Each input becomes a font file in a private fontconfig setup
// (FONTCONFIG_FILE names a fonts.conf in a temporary directory, and each input gets a fresh
// configuration), and two characters are drawn with TextOutW in the horizontal and the
// vertical-writing ("@") form, then the metrics are asked for.
//
// The font is either the input's bytes as they are, or a base font with patches applied to its
// tables, its name table and its table directory. The base is the committed test font, or that
// font with a GSUB table whose 'vert' feature holds single substitutions of both formats with
// coverage of both formats and one wrapped in an extension lookup. The font may be made face 1
// of a collection whose face 0 is the unharmed test font, and the unharmed test font may be
// installed beside it. It is installed either alone in a configuration built from the file
// (fast), or in a fresh font folder that a fresh configuration lists, so that fontconfig scans
// the folder and the stand-in reads whatever the scan left out.
//
// Input: form (1 byte: bit 0 patches, else a whole file; bit 1 the GSUB base; bit 2 face 1 of a
// collection; bit 3 a font folder; bit 4 the unharmed font beside); height (1 byte, signed);
// quality (1 byte: 3 draws without antialiasing); flags (1 byte: bit 0 TRANSPARENT, bit 1
// TA_BASELINE, bit 2 bold, bit 3 italic, bit 4 sixteen times the height, bits 5-7 the character
// set asked: default, ANSI, SHIFTJIS, GB2312, BIG5, HANGUL); position (1 byte, signed); two UTF-16
// code units (2 bytes each); then the font file, or patches: part (1 byte: the tables other than
// 'name' in directory order, then 'name', then the table directory itself), operation (1 byte:
// 0 overwrite, 1 truncate, 2 xor), offset (2 bytes, within the part), count (1 byte), that many
// bytes. Truncating a table shortens its length in the directory; truncating the directory cuts
// the file there.
#include "fuzz_support.h"
#include "standin_font_caches.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <filesystem>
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
    std::string cacheDir = root.path() + "/cache";
    std::vector<std::uint8_t> baseFont;
    std::vector<std::uint8_t> gsubFont; // baseFont with a GSUB table
    unsigned serial = 0;
    std::vector<std::string> current; // the font files installed now
    std::string folder;               // the input's own font folder (folder mode), else empty
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// A GSUB table for the test font (glyphs .notdef, A, KA): one 'vert' feature in the default
// language system of DFLT, hani, kana and latn, with three lookups: A to KA (format 1, a delta;
// coverage format 1), KA to A (format 2; coverage format 2), and KA to .notdef (format 2,
// coverage format 2) inside an extension lookup.
std::vector<std::uint8_t> TestGsub() {
    std::vector<std::uint8_t> scripts;
    const char* const tags[] = {"DFLT", "hani", "kana", "latn"};
    AppendBe16(scripts, 4);
    for (unsigned i = 0; i < 4; ++i) {
        scripts.insert(scripts.end(), tags[i], tags[i] + 4);
        AppendBe16(scripts, 2 + 6 * 4 + 12 * i);
    }
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned v : {4u, 0u, 0u, 0xFFFFu, 1u, 0u}) { // script, then its language system
            AppendBe16(scripts, v);
        }
    }
    std::vector<std::uint8_t> features;
    for (unsigned v : {1u}) {
        AppendBe16(features, v);
    }
    features.insert(features.end(), {'v', 'e', 'r', 't'});
    for (unsigned v : {8u, 0u, 3u, 0u, 1u, 2u}) {
        AppendBe16(features, v);
    }
    // Subtables.
    std::vector<std::uint8_t> format1; // A -> A + 1
    for (unsigned v : {1u, 6u, 1u, 1u, 1u, 1u}) {
        AppendBe16(format1, v);
    }
    auto format2 = [](unsigned from, unsigned to) {
        std::vector<std::uint8_t> t;
        for (unsigned v : {2u, 8u, 1u, to, 2u, 1u, from, from, 0u}) {
            AppendBe16(t, v);
        }
        return t;
    };
    std::vector<std::uint8_t> extension;
    for (unsigned v : {1u, 1u}) {
        AppendBe16(extension, v);
    }
    AppendBe32(extension, 8);
    const std::vector<std::uint8_t> inner = format2(2, 0);
    extension.insert(extension.end(), inner.begin(), inner.end());
    const std::vector<std::vector<std::uint8_t>> subtables = {format1, format2(2, 1), extension};
    const unsigned types[] = {1, 1, 7};
    std::vector<std::uint8_t> lookups;
    AppendBe16(lookups, 3);
    std::vector<std::uint8_t> bodies;
    for (unsigned i = 0; i < 3; ++i) {
        AppendBe16(lookups, static_cast<unsigned>(2 + 2 * 3 + bodies.size()));
        for (unsigned v : {types[i], 0u, 1u, 8u}) {
            AppendBe16(bodies, v);
        }
        bodies.insert(bodies.end(), subtables[i].begin(), subtables[i].end());
    }
    lookups.insert(lookups.end(), bodies.begin(), bodies.end());
    std::vector<std::uint8_t> gsub;
    AppendBe32(gsub, 0x00010000);
    AppendBe16(gsub, 10);
    AppendBe16(gsub, static_cast<unsigned>(10 + scripts.size()));
    AppendBe16(gsub, static_cast<unsigned>(10 + scripts.size() + features.size()));
    for (const auto* part : {&scripts, &features, &lookups}) {
        gsub.insert(gsub.end(), part->begin(), part->end());
    }
    return gsub;
}

// A collection of two faces: the unharmed test font, then `font`. Each face's table offsets are
// moved by where the face starts (modulo 2^32, whatever they held).
std::vector<std::uint8_t> Collection(const std::vector<std::uint8_t>& font) {
    const std::vector<std::uint8_t>& first = TheSetup().baseFont;
    std::vector<std::uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2};
    const std::size_t start0 = 20;
    const std::size_t start1 = start0 + (first.size() + 3) / 4 * 4;
    AppendBe32(out, static_cast<std::uint32_t>(start0));
    AppendBe32(out, static_cast<std::uint32_t>(start1));
    for (const auto& [face, start] : {std::pair{&first, start0}, std::pair{&font, start1}}) {
        out.resize(start, 0);
        out.insert(out.end(), face->begin(), face->end());
        if (face->size() < 12) {
            continue;
        }
        const std::size_t count = static_cast<std::size_t>((*face)[4] << 8 | (*face)[5]);
        for (std::size_t i = 0; i < count && 12 + 16 * (i + 1) <= face->size(); ++i) {
            const std::size_t field = start + 12 + 16 * i + 8;
            PutBe32(out, field, Be32(out, field) + static_cast<std::uint32_t>(start));
        }
    }
    return out;
}

// The base font with the input's patches applied in place (see the input's description).
std::vector<std::uint8_t> Patched(Reader& in, bool gsubBase) {
    std::vector<std::uint8_t> font = gsubBase ? TheSetup().gsubFont : TheSetup().baseFont;
    if (font.size() < 12) {
        return font;
    }
    const std::size_t tables = static_cast<std::size_t>(font[4] << 8 | font[5]);
    struct Entry {
        std::size_t record; // offset of the directory record; 0 for the directory itself
        std::size_t offset;
        std::size_t length;
    };
    std::vector<Entry> entries;
    Entry name{};
    for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const std::size_t record = 12 + 16 * i;
        const Entry e{record, Be32(font, record + 8), Be32(font, record + 12)};
        if (Be32(font, record) == 0x6E616D65) { // 'name'
            name = e;
        } else {
            entries.push_back(e);
        }
    }
    if (name.record != 0) {
        entries.push_back(name);
    }
    entries.push_back({0, 0, std::min(font.size(), 12 + 16 * tables)});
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
            if (e.record == 0) {
                font.resize(offset);
            } else if (e.record + 16 <= font.size()) {
                PutBe32(font, e.record + 12, static_cast<std::uint32_t>(offset));
            }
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

// Writes a font file under a new name (so that nothing keyed by the file's name is reused).
std::string WriteFont(const std::string& folder, const std::vector<std::uint8_t>& font,
                      const char* extension) {
    Setup& setup = TheSetup();
    std::string path = folder + "/Morvanteline-" + std::to_string(setup.serial++) + "." + extension;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(font.data()),
               static_cast<std::streamsize>(font.size()));
    setup.current.push_back(path);
    return path;
}

// Installs the input's fonts and makes a fresh fontconfig configuration holding them current.
// Alone, the configuration is built from the files directly, rather than by loading fonts.conf
// and scanning a directory, which keeps most inputs fast; in folder mode the files go into a
// new folder that the configuration lists and scans, as a user's font folder is.
void Install(const std::vector<std::uint8_t>& font, bool collection, bool folderMode, bool beside) {
    Setup& setup = TheSetup();
    std::string folder = setup.fontDir;
    if (folderMode) {
        setup.folder = setup.fontDir + "/f" + std::to_string(setup.serial++);
        FUZZ_CHECK(mkdir(setup.folder.c_str(), 0755) == 0);
        folder = setup.folder;
    }
    std::vector<std::string> files;
    files.push_back(WriteFont(folder, font, collection ? "ttc" : "ttf"));
    if (beside) {
        files.push_back(WriteFont(folder, setup.baseFont, "ttf"));
    }
    FcConfig* config = FcConfigCreate();
    FUZZ_CHECK(config != nullptr);
    if (folderMode) {
        const std::string conf = folder + ".conf";
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << folder
                            << "</dir>\n  <cachedir>" << setup.cacheDir
                            << "</cachedir>\n</fontconfig>\n";
        setup.current.push_back(conf);
        FUZZ_CHECK(
            FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue));
        FUZZ_CHECK(FcConfigBuildFonts(config));
    } else {
        // A file fontconfig cannot read is simply not offered: text then draws nothing.
        for (const std::string& file : files) {
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
    }
    FUZZ_CHECK(FcConfigSetCurrent(config));
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    StandinResetFontCaches(); // the configuration is this target's, not one the stand-in makes
}

// Replaces the input's configuration with an empty one, which frees the font's patterns (held
// through fontconfig's offset-encoded pointers, which the leak checker cannot follow), and
// removes the input's files, its folder and the caches the scan wrote.
void Uninstall() {
    FcConfig* empty = FcConfigCreate();
    if (empty != nullptr) {
        FcConfigSetCurrent(empty);
        FcConfigDestroy(empty);
    }
    Setup& setup = TheSetup();
    for (const std::string& file : setup.current) {
        unlink(file.c_str());
    }
    setup.current.clear();
    if (!setup.folder.empty()) {
        rmdir(setup.folder.c_str());
        setup.folder.clear();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(setup.cacheDir, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace

// In sanitized builds: errors that AddressSanitizer sees inside fontconfig's own library calls
// are suppressed (tests/fuzz/asan.supp); every fault in the project's code is still reported.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "suppressions=" MORV_ASAN_SUPPRESSIONS;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setup& setup = TheSetup();
    const std::string& cache = setup.cacheDir;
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
    FUZZ_CHECK(setup.baseFont.size() >= 12);
    setup.gsubFont = WithTable(setup.baseFont, 0x47535542, TestGsub()); // 'GSUB'
    SetFailureCleanup(Uninstall);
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
    const bool collection = (form & 4) != 0;
    const std::vector<std::uint8_t> fontBytes =
        (form & 1) != 0 ? Patched(in, (form & 2) != 0) : in.Rest();
    Install(collection ? Collection(fontBytes) : fontBytes, collection, (form & 8) != 0,
            (form & 16) != 0);
    // The committed font, unharmed, must draw an A asked for at a sensible size and place.
    const bool mustDraw = fontBytes == TheSetup().baseFont && !collection && text[0] == u'A' &&
                          height >= 10 && height <= 60 && (flags & 0x12) == 0 && position >= 0 &&
                          position <= 10;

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
        lf.lfCharSet = CharSetChoice(flags >> 5);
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
