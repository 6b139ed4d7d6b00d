// Shared inside the stand-in: the graphics objects behind the handles, the handle table, the
// last-error code and the fault seam. Nothing outside src/platform/standin includes this.
#pragma once

#include "font/font_outcome.h"
#include "platform.h"

#include <memory>
#include <optional>
#include <vector>

namespace standin {

enum class Kind { DC, Bitmap, Font, Brush };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const Kind kind;
    bool stock = false; // never freed; DeleteObject succeeds and does nothing
    int selections = 0; // how many device contexts hold it selected
};

// A bitmap's pixels in its own format. Rows are `stride` bytes apart in `bits`; row 0 in memory
// is the top row when `topDown`, else the bottom row.
struct Bitmap final : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}

    int width = 0;
    int height = 0; // always positive
    int bpp = 1;
    bool section = false; // made by CreateDIBSection (else CreateBitmap or a context's default)
    bool topDown = false;
    int stride = 0;               // bytes per row as stored and as GetObjectA reports it
    std::vector<RGBQUAD> palette; // 2^bpp entries for bpp <= 8, empty otherwise
    std::vector<BYTE> bits;
    HDC selectedInto = nullptr;

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    BYTE* Row(int yFromTop) {
        return bits.data() + static_cast<std::size_t>(topDown ? yFromTop : height - 1 - yFromTop) *
                                 static_cast<std::size_t>(stride);
    }
    const BYTE* Row(int yFromTop) const { return const_cast<Bitmap*>(this)->Row(yFromTop); }
    // Colour of a pixel inside the bitmap (the caller checks Contains), y downward from the top.
    COLORREF Pixel(int x, int y) const;
    // Stores a colour, mapped to the nearest palette entry for bpp <= 8 and truncated to 5 bits
    // a channel for 16 bpp.
    void SetPixel(int x, int y, COLORREF c);
    // The value SetPixel would store for a colour, computed once for many pixels.
    std::uint32_t Encoded(COLORREF c) const;
    // Stores an encoded value in pixels [x0, x1) of row y (y downward; the caller clips).
    void StoreSpan(int x0, int x1, int y, std::uint32_t value);
};

struct Font final : GdiObject {
    Font() : GdiObject(Kind::Font) {}
    LOGFONTA lf{};
    // Realised on first use and kept, whatever it came to (why a font came to nothing goes to the
    // debug output when it is realised); none before the font is first used.
    std::optional<Realization> realization;
};

struct Brush final : GdiObject {
    Brush() : GdiObject(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false; // NULL_BRUSH: fills nothing
};

struct DC final : GdiObject {
    DC() : GdiObject(Kind::DC) {}
    HBITMAP defaultBitmap = nullptr; // the 1 x 1 monochrome bitmap the context was born with
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HBRUSH brush = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
};

// The handle table. Handles are never reused.
HGDIOBJ Register(std::unique_ptr<GdiObject> object);
GdiObject* Find(HGDIOBJ h); // null when unknown; sets no error
void Unregister(HGDIOBJ h); // destroys the object

// The object of kind T behind h, or null with ERROR_INVALID_HANDLE set.
template <class T> T* Lookup(HGDIOBJ h);
template <> DC* Lookup<DC>(HGDIOBJ h);
template <> Bitmap* Lookup<Bitmap>(HGDIOBJ h);
template <> Font* Lookup<Font>(HGDIOBJ h);
template <> Brush* Lookup<Brush>(HGDIOBJ h);

// The font a new device context starts with.
HFONT DefaultFont();

// Sets the calling thread's last-error code (the same as SetLastError).
void SetError(DWORD code);

// Runs the body of an extern "C" entry so that no exception crosses into its C caller: one that
// escapes the body (the free store refusing memory: nothing else the stand-in calls throws)
// becomes the entry's `failure` value, with ERROR_NOT_ENOUGH_MEMORY as the last-error code.
template <class R, class Body> R Guarded(R failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

// The fault seam: true when a test armed a failure of this operation for this call; the
// last-error code is then already set to the armed code and the caller returns its failure.
bool Faulted(const char* operation);

} // namespace standin
