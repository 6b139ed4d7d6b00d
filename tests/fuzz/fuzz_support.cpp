/*
 * Gives the fuzz targets their common ground: turning input bytes into bitmaps, reading pixels
 * back, editing big-endian font data, and cleaning up when a check fails. MakeBitmap is the main
 * path: it reads a description from the input, folds the size into an affordable range, calls
 * CreateDIBSection or CreateBitmap, and checks that the outcome agrees with the parameters. The
 * font helpers build on the byte readers and writers, with WithTable assembling a whole font from
 * them. The only state kept between calls is the failure cleanup, which a target registers before
 * it runs inputs.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <stdlib.h>

// LeakSanitizer's entry point, present only when the program is built with it.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace morvfuzz {

namespace fs = std::filesystem;

namespace {
// Holds a single hook: a later registration replaces the earlier one, and null means there is
// nothing to clean up.
void (*g_failureCleanup)() = nullptr;
} // namespace

void SetFailureCleanup(void (*cleanup)()) {
    g_failureCleanup = cleanup;
}

void FailRun() {
    // The hook is cleared before it is called, so a failure inside the cleanup that comes back
    // here goes on to the abort instead of recursing.
    if (void (*cleanup)() = g_failureCleanup) {
        g_failureCleanup = nullptr;
        cleanup();
    }
    // The weak symbol is null when the program is built without the leak checker. The check runs
    // here because abort skips exit handlers, and after the cleanup so that what it released is
    // not reported.
    if (__lsan_do_leak_check != nullptr) {
        __lsan_do_leak_check();
    }
    std::abort();
}

TempDir::TempDir(const char* stem) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Removes what the directory holds but keeps the directory, so its path stays usable.
void TempDir::Empty() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(path_, ignored)) {
        fs::remove_all(entry.path(), ignored);
    }
}

namespace {

// Widens before negating, because -2147483648 has no positive counterpart in 32 bits.
std::uint64_t Magnitude(std::int32_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
}

// Folds a size whose pixel store would lie between what a run may make and what the stand-in
// must refuse into the range a run may make, keeping signs (and so what the size means).
void Fold(std::int32_t& width, std::int32_t& height, unsigned bpp, unsigned align) {
    const unsigned depth = std::max(bpp, 1u);
    std::uint64_t stride = RowBytes(Magnitude(width), depth, align);
    const std::uint64_t bytes = stride * Magnitude(height);
    // The stride is tested by itself because its product with the height can wrap in 64 bits. A
    // zero width or height also returns here, so the divisions below never see a zero width.
    if (stride > kRefusedBytes || bytes > kRefusedBytes ||
        (bytes <= kMaxMadeBytes && Magnitude(width) * Magnitude(height) <= kMaxMadePixels)) {
        return;
    }
    // The width changes only when one row alone breaks a limit; 5000 would become 1 + 5000 % 1024
    // = 905.
    if (stride > kMaxMadeBytes || Magnitude(width) > kMaxMadePixels) {
        const auto folded = static_cast<std::int32_t>(1 + Magnitude(width) % 1024);
        width = width < 0 ? -folded : folded;
        stride = RowBytes(Magnitude(width), depth, align);
    }
    // At least one row is allowed, which keeps the modulo below from dividing by zero. With 100
    // rows allowed, a height of -250 becomes -51.
    const std::uint64_t rows = std::max<std::uint64_t>(
        1, std::min(kMaxMadeBytes / stride, kMaxMadePixels / Magnitude(width)));
    const auto folded = static_cast<std::int32_t>(1 + Magnitude(height) % rows);
    height = height < 0 ? -folded : folded;
}

// Fills `size` bytes from `source`, repeated; zeros when it is empty.
void FillFrom(std::uint8_t* target, std::size_t size, const std::vector<std::uint8_t>& source) {
    if (source.empty()) {
        std::memset(target, 0, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        target[i] = source[i % source.size()];
    }
}

// The pixel pattern: a 2-byte length, then that many bytes (fewer when the input ends).
std::vector<std::uint8_t> Pattern(Reader& in) {
    const std::size_t count = std::min<std::size_t>(in.U16(), in.Remaining());
    std::vector<std::uint8_t> pattern(count);
    for (auto& b : pattern) {
        b = in.U8();
    }
    return pattern;
}

bool Supported(unsigned bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

} // namespace

// The order of the reads is the input format, so moving one changes what saved inputs mean. The
// result carries the folded size, and its handle is null when the call refused the parameters.
MadeBitmap MakeBitmap(Reader& in) {
    MadeBitmap made;
    const std::uint8_t flags = in.U8();
    made.section = (flags & 1) != 0;
    made.width = in.I32();
    made.height = in.I32();
    made.bpp = in.U8();

    if (made.section) {
        // Header: biSize 40, 108, 124 or as read; planes 1 or as read; BI_RGB or as read.
        const std::uint8_t sizeChoice = in.U8();
        const std::uint32_t biSize = sizeChoice % 4 == 0   ? 40
                                     : sizeChoice % 4 == 1 ? 108
                                     : sizeChoice % 4 == 2 ? 124
                                                           : in.U32();
        const std::uint16_t planes = (flags & 2) != 0 ? in.U16() : 1;
        const std::uint32_t compression = (flags & 4) != 0 ? in.U32() : BI_RGB;
        const std::uint32_t clrUsed = (flags & 8) != 0 ? in.U32() : 0;
        Fold(made.width, made.height, made.bpp, 4);

        // The record holds exactly the header and the table the depth allows, so that a read
        // past either is seen.
        const bool knownSize = biSize == 40 || biSize == 108 || biSize == 124;
        // An unknown biSize still goes into the header as read, but only a plain 40-byte header
        // backs it.
        const std::size_t headerBytes = knownSize ? biSize : sizeof(BITMAPINFOHEADER);
        // Four bytes per colour: 8 bytes at depth 1, 64 at depth 4 and 1024 at depth 8.
        const std::size_t tableBytes =
            Supported(made.bpp) && made.bpp <= 8 ? (std::size_t{4} << made.bpp) : 0;
        // Allocated as 32-bit words so that the header is aligned as a caller's would be.
        std::vector<std::uint32_t> record((headerBytes + tableBytes + 3) / 4, 0);
        auto* bytes = reinterpret_cast<std::uint8_t*>(record.data());
        const std::size_t given = std::min<std::size_t>(in.U16(), tableBytes);
        for (std::size_t i = 0; i < given; ++i) {
            bytes[headerBytes + i] = in.U8();
        }
        BITMAPINFOHEADER header{};
        header.biSize = biSize;
        header.biWidth = made.width;
        header.biHeight = made.height;
        header.biPlanes = planes;
        header.biBitCount = static_cast<WORD>(made.bpp);
        header.biCompression = compression;
        header.biClrUsed = clrUsed;
        // Only the first 40 bytes are written; the rest of a 108- or 124-byte header stays zero.
        std::memcpy(bytes, &header, sizeof header);
        const std::vector<std::uint8_t> pattern = Pattern(in);

        void* bits = reinterpret_cast<void*>(1); // must be replaced (or nulled) by the call
        // Cleared so that a nonzero error after a refusal must come from this call.
        SetLastError(0);
        made.handle = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(bytes),
                                       DIB_RGB_COLORS, &bits, nullptr, 0);
        if (made.handle == nullptr) {
            FUZZ_CHECK(bits == nullptr);
            FUZZ_CHECK(GetLastError() != 0);
            return made;
        }
        FUZZ_CHECK(bits != nullptr);
        // Success is right only for parameters that deserve it. A negative height passes, since it
        // means a top-down section.
        FUZZ_CHECK(made.width > 0 && made.height != 0 && Supported(made.bpp));
        FUZZ_CHECK(knownSize && planes == 1 && compression == BI_RGB);
        FUZZ_CHECK(made.bpp > 8 || clrUsed <= (1u << made.bpp));
        // Rows padded to 4 bytes: the whole store is this long and no longer.
        const std::uint64_t size =
            RowBytes(Magnitude(made.width), made.bpp, 4) * Magnitude(made.height);
        // Writing the whole computed length shows that the store is really that big: 10 by -3 at
        // 24 bits is 32 * 3 = 96 bytes.
        FillFrom(static_cast<std::uint8_t*>(bits), static_cast<std::size_t>(size), pattern);
        return made;
    }

    const std::uint32_t planes = (flags & 2) != 0 ? in.U8() : 1;
    // Rows here are padded to 2 bytes, not the 4 of a section.
    Fold(made.width, made.height, made.bpp, 2);
    const std::vector<std::uint8_t> pattern = Pattern(in);
    std::vector<std::uint8_t> initial;
    const bool withBits = (flags & 16) == 0;
    if (withBits && made.width > 0 && made.height > 0 && Supported(made.bpp)) {
        // Rows padded to 2 bytes, top row first, as the call reads them. A size left unfolded
        // must be refused before the pixels are read: it gets a few bytes only.
        const std::uint64_t size =
            RowBytes(Magnitude(made.width), made.bpp, 2) * Magnitude(made.height);
        initial.resize(size <= kMaxMadeBytes ? static_cast<std::size_t>(size) : 16);
        FillFrom(initial.data(), initial.size(), pattern);
    }
    SetLastError(0);
    made.handle = CreateBitmap(made.width, made.height, planes, made.bpp,
                               initial.empty() ? nullptr : initial.data());
    if (made.handle == nullptr) {
        FUZZ_CHECK(GetLastError() != 0);
    } else {
        // Unlike a section, a bitmap with a negative height must be refused.
        FUZZ_CHECK(made.width > 0 && made.height > 0 && planes == 1 && Supported(made.bpp));
    }
    return made;
}

// Pixel (x, y) lands at index y * width + x. The result is empty when the bitmap cannot be
// selected.
std::vector<COLORREF> PixelsOf(HBITMAP bitmap, int width, int height) {
    std::vector<COLORREF> pixels;
    Dc dc;
    HGDIOBJ previous = SelectObject(dc.get(), bitmap);
    if (previous == nullptr) {
        return pixels;
    }
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc.get(), x, y);
            FUZZ_CHECK(c != CLR_INVALID);
            pixels.push_back(c);
        }
    }
    // One step past each edge must be invalid, which shows the bitmap is no larger than the caller
    // believes.
    FUZZ_CHECK(GetPixel(dc.get(), width, 0) == CLR_INVALID);
    FUZZ_CHECK(GetPixel(dc.get(), 0, height) == CLR_INVALID);
    // Selecting the old bitmap back must hand out this one, and leaves it free to be deleted.
    FUZZ_CHECK(SelectObject(dc.get(), previous) == bitmap);
    return pixels;
}

// No bounds check: the caller ensures that at + 3 is inside the vector.
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}
// Keeps the low 16 bits, high byte first: 0x1234 appends 0x12, 0x34.
void AppendBe16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void AppendBe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    AppendBe16(b, v >> 16);
    AppendBe16(b, v & 0xFFFF);
}

// Rebuilds the font with the table added, or replaced if the tag is present. The header and
// directory records must lie inside the font; only the table extents are checked.
std::vector<std::uint8_t> WithTable(const std::vector<std::uint8_t>& font, std::uint32_t tag,
                                    const std::vector<std::uint8_t>& table) {
    struct Table {
        std::uint32_t tag;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Table> tables;
    const std::size_t count = static_cast<std::size_t>(font[4] << 8 | font[5]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (Be32(font, record) == tag) {
            continue;
        }
        const std::size_t offset = Be32(font, record + 8);
        const std::size_t length = Be32(font, record + 12);
        // Compares the length with what is left after the offset, so no sum can wrap.
        FUZZ_CHECK(offset <= font.size() && length <= font.size() - offset);
        tables.push_back(
            {Be32(font, record),
             std::vector<std::uint8_t>(font.begin() + static_cast<long>(offset),
                                       font.begin() + static_cast<long>(offset + length))});
    }
    tables.push_back({tag, table});
    // Font directories are ordered by tag, and readers may search them by halving.
    std::sort(tables.begin(), tables.end(),
              [](const Table& a, const Table& b) { return a.tag < b.tag; });
    std::vector<std::uint8_t> out(font.begin(), font.begin() + 12);
    const auto n = static_cast<unsigned>(tables.size());
    out[4] = static_cast<std::uint8_t>(n >> 8);
    out[5] = static_cast<std::uint8_t>(n);
    std::size_t at = 12 + 16 * tables.size();
    for (const Table& t : tables) {
        AppendBe32(out, t.tag);
        AppendBe32(out, 0);
        AppendBe32(out, static_cast<std::uint32_t>(at));
        AppendBe32(out, static_cast<std::uint32_t>(t.bytes.size()));
        // Must match the padding written below: a 5-byte table is recorded with length 5 but moves
        // the next offset by 8.
        at += (t.bytes.size() + 3) / 4 * 4;
    }
    for (const Table& t : tables) {
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

BYTE CharSetChoice(unsigned choice) {
    static const BYTE kCharSets[] = {DEFAULT_CHARSET, ANSI_CHARSET,        SHIFTJIS_CHARSET,
                                     GB2312_CHARSET,  CHINESEBIG5_CHARSET, HANGUL_CHARSET,
                                     DEFAULT_CHARSET, DEFAULT_CHARSET};
    // The mask keeps the index inside the eight entries; choices 6 and 7 fall back to the default
    // set.
    return kCharSets[choice & 7];
}

} // namespace morvfuzz
