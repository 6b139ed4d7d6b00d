// Helpers shared by the BMP writer's tests: owned handles, test bitmaps with a known picture,
// a scratch directory, and reading back the files the writer makes.
#pragma once

#include "platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace bmptest {

struct BitmapDeleter {
    void operator()(HBITMAP hbm) const { DeleteObject(hbm); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

struct DcDeleter {
    void operator()(HDC hDC) const { DeleteDC(hDC); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

// A bitmap to write: made by Create24BitBitmap (24 bpp, not device-dependent), by
// CreateDIBSection (other depths) or by CreateBitmap (device-dependent).
struct Subject {
    const char* label;
    int bpp;
    LONG width;
    LONG height; // negative: a top-down section
    bool deviceDependent;
    // Device-dependent only: the picture is given to CreateBitmap as initial bits instead of
    // being painted through a device context, which takes a device-dependent bitmap only when
    // it is monochrome or has the screen's format.
    bool fromBits = false;
};

UniqueBitmap MakeBitmap(const Subject& subject);

// Makes the subject's bitmap with the known picture on it (painted, or given as initial bits)
// and returns the colours it holds, row by row from the top: as GetPixel read them when painted,
// as ReadThroughDib read them when given as bits.
std::vector<COLORREF> MakePicture(const Subject& subject, UniqueBitmap& hbm);

// The pixel value given at (x, y) to a bitmap made from initial bits: palette indices at 8 bpp
// and below (at 8 bpp only entries 0-9 and 246-255), a 5-5-5 word at 16 bpp, ColourAt(24, x, y)
// as 0x00RRGGBB at 24 and 32 bpp.
std::uint32_t FromBitsValue(int bpp, int x, int y);

// The colours of a bitmap made from initial bits, read back at 32 bpp, row by row from the top.
// Fails the test when the bitmap does not read back, when pixels given different values read
// back alike or, at 24 and 32 bpp, when a colour is not the one given.
std::vector<COLORREF> ReadThroughDib(HBITMAP hbm, int bpp, int width, int height);

// The colour painted at (x, y): every pixel different, no two channels alike, for 24 and 32 bpp;
// for the palette depths a mix of colours that every palette the platform uses holds exactly
// (black and white at 1 bpp, the eight primaries and secondaries otherwise).
COLORREF ColourAt(int bpp, int x, int y);

// Paints ColourAt over the whole bitmap through a memory device context, then deselects it.
// Returns the colours GetPixel read back, row by row from the top. Fails the test when the
// painted picture did not stick (so that a blank bitmap cannot make a decode test pass).
std::vector<COLORREF> Paint(HBITMAP hbm, int bpp, int width, int height);

// Whether a decoded colour is the one GetPixel read: exact, except 16 bpp, where only the five
// bits a channel holds are compared.
bool SameColour(int bpp, COLORREF read, COLORREF decoded);

// The row length of the format: bits padded to a multiple of 4 bytes.
std::uint64_t PaddedRow(std::uint64_t width, int bpp);
// Colour-table entries a file of that depth carries.
std::uint32_t TableEntries(int bpp);

// Little-endian fields of a file.
std::uint16_t Le16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& contents);

// Decodes a bottom-up or top-down BMP of 1, 4, 8, 16, 24 or 32 bpp (BI_RGB) into colours, row by
// row from the top. Fails the test (and returns nothing) when the file is too short.
std::vector<COLORREF> DecodeBmp(const std::vector<std::uint8_t>& file);

// A fresh scratch directory per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

} // namespace bmptest
