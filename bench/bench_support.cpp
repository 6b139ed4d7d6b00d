/*
 * Fills 24-bit canvases with repeatable pixels, works out padded image sizes, and prepares the
 * disk and font surroundings of a benchmark run. The canvas fill steps through rows by the same
 * size calculation that callers use for their buffers. The font setup builds its folder below the
 * scratch directory, then publishes its configuration through the environment, and a failure to
 * make the scratch directory ends the process.
 */
#include "bench_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef MORV_BENCH_SCRATCH
#error "MORV_BENCH_SCRATCH must name the default scratch directory"
#endif
#ifndef MORV_TEST_FONT
#error "MORV_TEST_FONT must name the test font"
#endif

namespace bench {

namespace fs = std::filesystem;

HBITMAP MakeCanvas(LONG width, LONG height, Content content) {
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pvBits = nullptr;
    HBITMAP hbm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pvBits, nullptr, 0);
    if (hbm == nullptr || pvBits == nullptr) {
        return nullptr;
    }
    auto* bits = static_cast<BYTE*>(pvBits);
    // The stride includes row padding, which the loops below leave unwritten.
    const std::size_t stride = ImageBytes(width, 1);
    // Drawing: runs 7 pixels wide, shifted every 5 rows, of white (6 in 9), black, and two greys.
    static const BYTE kDrawing[9] = {255, 255, 255, 255, 255, 255, 0, 128, 200};
    std::uint32_t state = 12345u;
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = bits + static_cast<std::size_t>(y) * stride;
        for (LONG x = 0; x < width; ++x) {
            BYTE* px = row + 3 * static_cast<std::size_t>(x);
            if (content == Content::Drawing) {
                // At y = 0, x = 45 gives 45 / 7 = 6, a black entry; at y = 5 that run starts at x
                // = 35, 7 pixels further left.
                const BYTE v = kDrawing[(x / 7 + y / 5) % 9];
                px[0] = px[1] = px[2] = v;
            } else {
                state = state * 1664525u + 1013904223u; // a fixed sequence, the same every run
                // The low byte is left out because the low bits of such a generator repeat after
                // short periods.
                px[0] = static_cast<BYTE>(state >> 24);
                px[1] = static_cast<BYTE>(state >> 16);
                px[2] = static_cast<BYTE>(state >> 8);
            }
        }
    }
    return hbm;
}

std::size_t ImageBytes(LONG width, LONG height, int bpp) {
    // Rounds the row's bits up to whole 32-bit words: 30 pixels at 24 bpp are 720 bits, (720 + 31)
    // / 32 = 23 words, 92 bytes.
    const std::size_t row =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
    return row * static_cast<std::size_t>(height);
}

std::size_t BmpFileBytes(LONG width, LONG height) {
    return sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + ImageBytes(width, height);
}

std::string ScratchDir() {
    const char* env = std::getenv("MORV_BENCH_DIR");
    // An empty variable counts as unset.
    const fs::path dir =
        env != nullptr && *env != '\0' ? fs::path(env) : fs::path(MORV_BENCH_SCRATCH);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Die("cannot make the scratch directory " + dir.string() + ": " + ec.message());
    }
    return dir.string();
}

bool UseTestFontOnly() {
    const fs::path root = fs::path(ScratchDir()) / "fontconfig";
    const fs::path fonts = root / "fonts";
    std::error_code ec;
    fs::create_directories(fonts, ec);
    if (ec) {
        return false;
    }
    // Overwriting lets a later run reuse the folder.
    fs::copy_file(MORV_TEST_FONT, fonts / fs::path(MORV_TEST_FONT).filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return false;
    }
    const fs::path conf = root / "fonts.conf";
    {
        std::ofstream out(conf, std::ios::trunc);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
            << "<fontconfig><dir>" << fs::absolute(fonts).string() << "</dir><cachedir>"
            << fs::absolute(root / "cache").string() << "</cachedir></fontconfig>\n";
        if (!out) {
            return false;
        }
    }
    // The stream's scope has ended, so the file is closed before fontconfig can be pointed at it.
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}

void Die(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

} // namespace bench
