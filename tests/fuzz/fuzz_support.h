// What the fuzz targets share: a reader that takes fields from the fuzzer's bytes, a check that
// stops the run with a message (the fuzzer then keeps the input), scoped owners for temporary
// directories and graphics objects, and a bitmap made from the input.
#pragma once

#include "gdi_owners.h"
#include "platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace morvfuzz {

// Stops the run: a wrong result is a finding just like a crash. The run is leak-checked first
// (FailRun), so that a failing input is checked for leaks as a passing one is.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            ::morvfuzz::FailRun();                                                                 \
        }                                                                                          \
    } while (false)

// Ends a failed run: under LeakSanitizer, runs the target's clean-up (SetFailureCleanup) and a
// leak check, which reports and exits when something leaked; then aborts, so that the fuzzer
// keeps the input.
[[noreturn]] void FailRun();

// What FailRun releases before the leak check: what the target holds only through pointers the
// leak checker cannot follow (run once; a check failing inside it aborts at once).
void SetFailureCleanup(void (*cleanup)());

// Fields read from the front of the input, little-endian; zeros once it runs out, so every input
// is a complete description.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | static_cast<std::uint32_t>(U16()) << 16;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // What is left, consumed.
    std::vector<std::uint8_t> Rest() {
        std::vector<std::uint8_t> rest(data_ + pos_, data_ + size_);
        pos_ = size_;
        return rest;
    }
    std::size_t Remaining() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A fresh directory under the temporary directory, removed with its files at scope end.
class TempDir {
public:
    explicit TempDir(const char* stem);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Removes every file in the directory (not the directory).
    void Empty() const;

private:
    std::string path_;
};

using Dc = morv_test::Dc;
using Gdi = morv_test::Obj<HGDIOBJ>; // a graphics object deleted at scope end

// Largest pixel store, and most pixels, a target lets the stand-in make, so that a run stays
// within the fuzzer's memory and time limits (the read-back into a palette format searches the
// palette for each change of colour). Sizes above the stand-in's own limit (2^31 - 1 bytes) are
// passed as they are: they must be refused before anything is allocated.
inline constexpr std::uint64_t kMaxMadeBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxMadePixels = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kRefusedBytes = 0x7FFFFFFF;

// Bytes per row with rows padded to `align` bytes.
inline std::uint64_t RowBytes(std::uint64_t width, unsigned bpp, unsigned align) {
    const std::uint64_t bits = width * bpp;
    return (bits + 8 * align - 1) / (8 * align) * align;
}

// A bitmap described by the input: a section (any header field as read) or a device-dependent
// one, its pixels filled from the input. The description is kept for the checks.
struct MadeBitmap {
    HBITMAP handle = nullptr;
    bool section = false;
    std::int32_t width = 0;
    std::int32_t height = 0; // as asked: negative means top-down for a section
    unsigned bpp = 0;
};

// Whether a memory context takes the bitmap: any section, but a device-dependent one only when
// monochrome or in the screen's 32 bpp format. The pixels of the others are not read through
// GetPixel.
inline bool Selectable(const MadeBitmap& made) {
    return made.section || made.bpp == 1 || made.bpp == 32;
}

// Reads a description and makes the bitmap. The description: flags (1 byte: bit 0 a section,
// bit 1 planes as read, bit 2 compression as read, bit 3 colours used as read, bit 4 no initial
// pixels for a device-dependent bitmap); width, height (4 bytes each); bits per pixel (1 byte);
// for a section a header size choice (1 byte: 40, 108, 124, or 4 bytes as read), the fields the
// flags ask for, and a colour table (2-byte length, then the bytes); for a device-dependent
// bitmap its planes (1 byte) when the flags ask; then a pixel pattern (2-byte length, then the
// bytes), repeated over the whole pixel store (the handle is null when the stand-in refuses it).
// A size between the limits above and the refused range is folded down into the allowed range.
MadeBitmap MakeBitmap(Reader& in);

// The colours of every pixel of a bitmap (top row first), read with GetPixel through a context
// it is selected into for the moment; empty when it cannot be selected.
std::vector<COLORREF> PixelsOf(HBITMAP bitmap, int width, int height);

// The character set a font request asks for, chosen by the low 3 bits of `choice`: default,
// ANSI, SHIFTJIS, GB2312, BIG5, HANGUL, default, default.
BYTE CharSetChoice(unsigned choice);

// Big-endian fields of sfnt bytes (`at` must lie inside).
std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at);
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v);
void AppendBe16(std::vector<std::uint8_t>& b, unsigned v);
void AppendBe32(std::vector<std::uint8_t>& b, std::uint32_t v);
// The sfnt font with one more table (directory sorted by tag, tables 4-byte aligned, checksums
// left as zero: nothing here checks them); a table of that tag it had is replaced.
std::vector<std::uint8_t> WithTable(const std::vector<std::uint8_t>& font, std::uint32_t tag,
                                    const std::vector<std::uint8_t>& table);

} // namespace morvfuzz
