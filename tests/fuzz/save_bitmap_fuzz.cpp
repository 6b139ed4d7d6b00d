// Fuzz target: SaveBitmapToFile over arbitrary bitmap descriptions. The input describes a section
// or device-dependent bitmap (any size, depth and header the input gives; sizes the stand-in
// would make but that exceed a run's memory are folded down), its pixels, and what happens to it
// before the save (nothing, still selected into a context, or deleted). The save must either
// write a complete file whose headers and pixels match the bitmap, or fail and leave no file.
//
// Input: mode (1 byte: bit 0 still selected, bit 1 deleted, bit 2 a file already there), then
// the bitmap as MakeBitmap reads it.
#include "bitmap_output.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace morvfuzz;

namespace {

std::uint32_t U32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}
std::uint16_t U16At(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// The colour of pixel (x, y) (y from the top) of a bottom-up BMP image in `file`: the file's own
// colour-table entry for 8 bits or fewer, the 5-5-5 word's channels scaled to 8 bits for 16.
COLORREF FilePixel(const std::string& file, std::uint32_t offBits, int width, int height, int bpp,
                   int x, int y) {
    const std::size_t stride = static_cast<std::size_t>(
        RowBytes(static_cast<unsigned>(width), static_cast<unsigned>(bpp), 4));
    const std::size_t row = offBits + static_cast<std::size_t>(height - 1 - y) * stride;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file[row + at]); };
    const auto ux = static_cast<std::size_t>(x);
    std::uint32_t index = 0;
    switch (bpp) {
    case 1:
        index = byte(ux / 8) >> (7 - ux % 8) & 1;
        break;
    case 4:
        index = byte(ux / 2) >> (ux % 2 == 0 ? 4 : 0) & 0xF;
        break;
    case 8:
        index = byte(ux);
        break;
    case 16: {
        const std::uint32_t v = byte(2 * ux) | byte(2 * ux + 1) << 8;
        return RGB(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
    }
    default: {
        const std::size_t at = ux * static_cast<std::size_t>(bpp / 8);
        return RGB(byte(at + 2), byte(at + 1), byte(at));
    }
    }
    const std::size_t entry = 54 + 4 * static_cast<std::size_t>(index);
    return RGB(static_cast<std::uint8_t>(file[entry + 2]),
               static_cast<std::uint8_t>(file[entry + 1]), static_cast<std::uint8_t>(file[entry]));
}

int Distance(COLORREF a, COLORREF b) {
    const int dr = GetRValue(a) - GetRValue(b);
    const int dg = GetGValue(a) - GetGValue(b);
    const int db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// The saved file against the bitmap it came from.
void CheckFile(const std::string& file, const BITMAP& bm, const std::vector<COLORREF>& pixels) {
    const int bpp = bm.bmBitsPixel;
    const std::uint32_t table = bpp <= 8 ? 4u << bpp : 0;
    const std::uint64_t image =
        RowBytes(static_cast<unsigned>(bm.bmWidth), static_cast<unsigned>(bpp), 4) *
        static_cast<std::uint64_t>(bm.bmHeight);
    FUZZ_CHECK(file.size() == 54 + table + image);
    FUZZ_CHECK(file.compare(0, 2, "BM") == 0);
    FUZZ_CHECK(U32At(file, 2) == file.size());
    FUZZ_CHECK(U32At(file, 10) == 54 + table);
    FUZZ_CHECK(U32At(file, 14) == 40);
    FUZZ_CHECK(static_cast<LONG>(U32At(file, 18)) == bm.bmWidth);
    FUZZ_CHECK(static_cast<LONG>(U32At(file, 22)) == bm.bmHeight);
    FUZZ_CHECK(U16At(file, 26) == 1 && U16At(file, 28) == bpp && U32At(file, 30) == BI_RGB);
    FUZZ_CHECK(U32At(file, 34) == image);
    if (pixels.empty()) {
        return;
    }
    std::vector<COLORREF> entries;
    for (std::uint32_t i = 0; i < table / 4; ++i) {
        const std::size_t at = 54 + 4 * std::size_t{i};
        entries.push_back(RGB(static_cast<std::uint8_t>(file[at + 2]),
                              static_cast<std::uint8_t>(file[at + 1]),
                              static_cast<std::uint8_t>(file[at])));
    }
    for (int y = 0; y < bm.bmHeight; ++y) {
        for (int x = 0; x < bm.bmWidth; ++x) {
            const COLORREF want =
                pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.bmWidth) +
                       static_cast<std::size_t>(x)];
            const COLORREF got = FilePixel(file, 54 + table, bm.bmWidth, bm.bmHeight, bpp, x, y);
            if (bpp == 16) {
                FUZZ_CHECK((got & 0xF8F8F8) == (want & 0xF8F8F8));
            } else if (bpp <= 8) {
                // The file's table holds the read-back's palette: each pixel is the entry
                // nearest the bitmap's colour.
                int best = Distance(want, entries[0]);
                for (COLORREF e : entries) {
                    best = std::min(best, Distance(want, e));
                }
                FUZZ_CHECK(Distance(want, got) == best);
            } else {
                FUZZ_CHECK(got == want);
            }
        }
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TempDir dir("morv-fuzz-save");
    dir.Empty();
    const std::string path = dir.path() + "/out.bmp";

    Reader in(data, size);
    const std::uint8_t mode = in.U8();
    const MadeBitmap made = MakeBitmap(in);
    Gdi owner(made.handle); // declared before the context: released by it first
    Dc holder;
    if (made.handle == nullptr) {
        return 0;
    }
    BITMAP bm{};
    FUZZ_CHECK(GetObjectA(made.handle, sizeof bm, &bm) == sizeof bm);
    FUZZ_CHECK(bm.bmWidth == made.width && bm.bmHeight == std::abs(made.height));
    std::vector<COLORREF> pixels;
    if (std::uint64_t{static_cast<std::uint32_t>(bm.bmWidth)} *
            static_cast<std::uint32_t>(bm.bmHeight) <=
        4096) {
        pixels = PixelsOf(made.handle, bm.bmWidth, bm.bmHeight);
        FUZZ_CHECK(!pixels.empty() || !Selectable(made));
    }

    const bool selected = (mode & 1) != 0 && Selectable(made);
    const bool deleted = (mode & 2) != 0 && !selected;
    if (selected) {
        FUZZ_CHECK(SelectObject(holder.get(), made.handle) != nullptr);
    }
    const HBITMAP target = made.handle;
    if (deleted) {
        FUZZ_CHECK(DeleteObject(made.handle));
    }
    if ((mode & 4) != 0) {
        std::ofstream(path) << "an older file";
    }

    SetLastError(0xDEAD);
    const BOOL ok = SaveBitmapToFile(path.c_str(), target);
    const DWORD error = GetLastError();
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (selected || deleted) {
        FUZZ_CHECK(!ok);
    } else {
        // Anything the stand-in made fits the BMP format's limits, so the save must work.
        FUZZ_CHECK(ok);
    }
    if (ok) {
        FUZZ_CHECK(error == 0);
        FUZZ_CHECK(exists);
        CheckFile(ReadAll(path), bm, pixels);
    } else {
        FUZZ_CHECK(error != 0 && error != 0xDEAD);
        // A failure before the file is opened leaves an older file as it was; none is created.
        FUZZ_CHECK(((mode & 4) != 0) == exists);
        if (exists) {
            FUZZ_CHECK(ReadAll(path) == "an older file");
        }
    }
    if (deleted) {
        // Already gone: the owner's DeleteObject fails quietly.
        FUZZ_CHECK(!DeleteObject(made.handle));
    }
    return 0;
}
