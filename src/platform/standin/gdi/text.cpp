// Text operations: font creation, text metrics and drawing onto the selected bitmap.
#include "font/font.h"
#include "font/layout/text_layout.h"
#include "font/raster/grey_tone.h"
#include "gdi/internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace standin {
namespace {

// The realised form of a font object, matched on first use; what it came to is kept with the
// font, so a font that came to nothing is not matched again. Null when it came to nothing.
RealizedFont* RealizedFor(Font& font) {
    // Two layers of result: the outer one tells whether matching was tried, the inner one whether
    // it succeeded. A failure therefore fills the outer layer too, and its error remains readable
    // for GetTextMetricsW.
    if (!font.realization) {
        font.realization = Realize(font.lf);
    }
    return *font.realization ? font.realization->value().get() : nullptr;
}

// A half-open bounding box that starts inverted, so the first rectangle joined sets all four
// edges. Until then left >= right, which is how TextOutW recognises an empty box.
struct Box {
    long long left = LLONG_MAX;
    long long top = LLONG_MAX;
    long long right = LLONG_MIN;
    long long bottom = LLONG_MIN;

    void Join(long long l, long long t, long long r, long long b) {
        // Empty rectangles are skipped, or their position alone would stretch the box. Joining (0,
        // 0, 8, 16) and then (-1, 3, 5, 12) gives (-1, 0, 8, 16).
        if (l >= r || t >= b) {
            return;
        }
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
};

// The glyph is borrowed, not owned: it must outlive the laid-out run, because drawing happens
// after the layout loop has ended.
struct Placed {
    const DrawnGlyph* glyph;
    long long x; // cell's left edge
};

// The images a character draws: its own, or those of the glyphs it came to.
std::vector<const DrawnGlyph*> PartsOf(const DrawnGlyph& glyph) {
    std::vector<const DrawnGlyph*> parts;
    // A glyph with parts contributes only those, not its own image. The pointers lead into the
    // glyph passed in, and parts of parts are not followed.
    if (glyph.parts.empty()) {
        parts.push_back(&glyph);
    }
    for (const DrawnGlyph& part : glyph.parts) {
        parts.push_back(&part);
    }
    return parts;
}

// Clips the box to the bitmap before filling it row by row. On a bitmap 100 wide and 10 high, a
// box from (-3, -2) to (10, 14) fills columns 0 to 9 and rows 0 to 9.
void Paint(Bitmap& bitmap, const Box& box, COLORREF color) {
    const long long left = std::max<long long>(box.left, 0);
    const long long top = std::max<long long>(box.top, 0);
    const long long right = std::min<long long>(box.right, bitmap.width);
    const long long bottom = std::min<long long>(box.bottom, bitmap.height);
    const std::uint32_t value = bitmap.Encoded(color);
    for (long long y = top; y < bottom; ++y) {
        bitmap.StoreSpan(static_cast<int>(left), static_cast<int>(right), static_cast<int>(y),
                         value);
    }
}

// Draws one coverage image whose left and top are offsets from the cell's top-left corner.
// Clipping is done per row and per pixel, so a glyph partly off the bitmap still shows its visible
// part.
void DrawGlyph(Bitmap& bitmap, const DrawnGlyph& glyph, long long cellX, long long cellY,
               COLORREF color) {
    const std::uint32_t solid = bitmap.Encoded(color);
    for (int j = 0; j < glyph.rows; ++j) {
        const long long y = cellY + glyph.top + j;
        if (y < 0 || y >= bitmap.height) {
            continue;
        }
        for (int i = 0; i < glyph.width; ++i) {
            const long long x = cellX + glyph.left + i;
            // Coverage is stored row by row without padding: in an image 5 wide, row 2, column 3
            // is entry 13.
            const unsigned level =
                glyph.coverage[static_cast<std::size_t>(j) * static_cast<std::size_t>(glyph.width) +
                               static_cast<std::size_t>(i)];
            if (level < kFirstVisibleLevel || x < 0 || x >= bitmap.width) {
                continue;
            }
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            if (level >= kCoverageLevels) {
                bitmap.StoreSpan(px, px + 1, py, solid); // full coverage: the text colour
                continue;
            }
            // Partial coverage mixes the text colour with whatever the pixel holds now, so the
            // background must already be painted, and overlapping glyphs blend with those drawn
            // before them.
            const COLORREF under = bitmap.Pixel(px, py);
            bitmap.SetPixel(px, py,
                            RGB(ToneBlend(GetRValue(under), GetRValue(color), level),
                                ToneBlend(GetGValue(under), GetGValue(color), level),
                                ToneBlend(GetBValue(under), GetBValue(color), level)));
        }
    }
}

} // namespace
} // namespace standin

using namespace standin;

extern "C" {

// Only copies the description; matching waits for the first use in RealizedFor. A font that cannot
// be realised still gets a handle here, and the failure shows up later in GetTextMetricsW.
HFONT CreateFontIndirectA(const LOGFONTA* lplf) {
    return Guarded<HFONT>(HFONT{}, [&]() -> HFONT {
        if (Faulted("CreateFontIndirectA")) {
            return nullptr;
        }
        if (lplf == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto font = std::make_unique<Font>();
        font->lf = *lplf;
        // A face name that fills the field without a terminator is cut to fit, as the platform
        // does.
        font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
        return static_cast<HFONT>(Register(std::move(font)));
    });
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("GetTextMetricsW")) {
            return FALSE;
        }
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return FALSE;
        }
        if (lptm == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Font* font = Lookup<Font>(dc->font);
        if (font == nullptr) {
            return FALSE;
        }
        const RealizedFont* realized = RealizedFor(*font);
        if (realized == nullptr) {
            // The stored error is translated on each call, so repeated queries on a failed font
            // keep reporting the same cause.
            SetError(ErrorOf(font->realization->error()));
            return FALSE;
        }
        *lptm = realized->metrics;
        return TRUE;
    });
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("TextOutW")) {
            return FALSE;
        }
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return FALSE;
        }
        // A null string is accepted only together with a count of zero, which succeeds further
        // down without drawing.
        if (c < 0 || (lpString == nullptr && c > 0)) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Font* font = Lookup<Font>(dc->font);
        Bitmap* bitmap = Lookup<Bitmap>(dc->bitmap);
        if (font == nullptr || bitmap == nullptr) {
            return FALSE;
        }
        if (c == 0) {
            return TRUE;
        }
        RealizedFont* realized = RealizedFor(*font);
        if (realized == nullptr) {
            return TRUE; // no font to draw with, whatever the reason: nothing to draw
        }

        // The whole mask is compared because TA_BASELINE (24) contains the bit of TA_BOTTOM (8);
        // testing for nonzero would confuse the two. With baseline alignment, y = 100 and an
        // ascent of 12, the cell's top is 88; otherwise y itself is the top.
        const long long cellY = (dc->textAlign & TA_BASELINE) == TA_BASELINE
                                    ? static_cast<long long>(y) - realized->ascent
                                    : static_cast<long long>(y);
        const long long cellHeight = realized->ascent + realized->descent;
        std::vector<Placed> placed;
        Box box;
        // First pass: nothing is drawn yet, only positions and the union of all extents are
        // collected, since the background needs the full box before any glyph goes down.
        for (const LaidCharacter& laid : LayOutRun(*realized, lpString, c)) {
            const long long cellX = x + laid.x;
            // The cell counts even when the character has no ink, so a space still gets its
            // background.
            box.Join(cellX, cellY, cellX + laid.advance, cellY + cellHeight);
            for (const DrawnGlyph* part : PartsOf(*laid.glyph)) {
                placed.push_back(Placed{part, cellX});
                // Ink can reach outside its cell, so the image's own rectangle widens the box as
                // well.
                if (!part->Empty()) {
                    box.Join(cellX + part->left, cellY + part->top,
                             cellX + part->left + part->width, cellY + part->top + part->rows);
                }
            }
        }

        // The background goes down first, over the whole run, so that no character's background
        // covers a neighbour's overhanging pixels.
        if (dc->bkMode == OPAQUE && box.left < box.right) {
            Paint(*bitmap, box, dc->bkColor);
        }
        // Second pass, in string order, over the finished background. It runs in transparent mode
        // too, where glyphs blend straight onto the existing pixels.
        for (const Placed& p : placed) {
            DrawGlyph(*bitmap, *p.glyph, p.x, cellY, dc->textColor);
        }
        return TRUE;
    });
}

} // extern "C"
