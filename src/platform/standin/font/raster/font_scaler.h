// FreeType's part of a realised font (font_scaler.cpp): the only calls of the font path into
// FreeType, which opens faces (font_stream.cpp), sizes them, indexes and measures their glyphs and
// renders them. Every table the rest of the font path reads comes through the bounded reader
// (face_tables.h).
#pragma once

#include "font/raster/freetype.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace standin {

// The raster's part of a realised font: the face FreeType opened, at the size the size rule gave
// it, and how its glyphs are rendered; set as the font is realised, the face first, then the size.
struct ScaledFace {
    FtLibrary library; // declared before `face`: destroyed after it
    FtFace face;
    bool mono = false; // NONANTIALIASED_QUALITY
    // The gasp flags at the size: those of the first range reaching ppem; none without a table or
    // a range reaching it.
    std::optional<unsigned> gasp;
    // Sizes: ppem is the em in pixels; the cell is ascent + descent pixels tall.
    int upem = 0;
    int ppem = 0;
    int ascent = 0;
    int descent = 0;
    // Pixels per font unit in 16.16, as FreeType scales (UnitScale): the font's metrics are
    // scaled by it.
    long unitScale = 0;
};

// A glyph's index in its face, as FreeType numbers them (FT_UInt).
using GlyphId = unsigned int;

// The process's FreeType library, created on first use; null if FreeType cannot start.
FtLibrary TheFreeType();

// Pixels per font unit in 16.16, as FreeType scales a face's metrics: FT_DivFix(ppem, upem).
long UnitScale(long long ppem, long long upem);
// Font units in whole pixels through a 16.16 scale, FT_MulFix(units, scale).
int ScaledBy(long long units, long scale);

// Whether FreeType can scale the font's face (it has outlines).
bool Scalable(const ScaledFace& font);
// Sizes the face at `ppem` pixels per em; false when FreeType cannot.
bool SizeFace(ScaledFace& font, int ppem);

// The glyph of a character by the face's character map as FreeType selects it; 0 when unmapped.
GlyphId GlyphIndex(const ScaledFace& font, char32_t codePoint);
// The number of glyphs FreeType can load from the face.
unsigned GlyphCount(const ScaledFace& font);
// The advance of a glyph in font units scaled to whole pixels (halves rounded up).
int HorizontalAdvance(const ScaledFace& font, GlyphId glyph);
// The advance of a glyph as loaded at the font's size (hinted), in whole pixels.
int FittedAdvance(const ScaledFace& font, GlyphId glyph);

// The glyph loaded for vertical layout: FreeType's metrics, in 26.6 pixels, grid-fitted when it
// was loaded hinted (fitted; unhinted when its font's instructions fail).
struct VerticalLayout {
    bool fitted = false;
    long long width = 0;
    long long height = 0;
    long long horiBearingY = 0;
    long long vertBearingY = 0;
};
// None when the glyph cannot be loaded so.
std::optional<VerticalLayout> VerticalLayoutOf(const ScaledFace& font, GlyphId glyph);

// A glyph rendered turned a quarter turn counter-clockwise from its outline, into no more of its
// control box (turned) than `columns` from its left edge and `rows` from its bottom edge.
struct QuarterTurn {
    static constexpr long long kWhole = 1 << 20;
    long long columns = kWhole;
    long long rows = kWhole;
};

// The horizontal glyph image, rows outside -descent <= Y < ascent cut off.
struct CutImage {
    int left = 0;     // column 0 relative to the glyph origin
    int top = 0;      // bitmap_top before the cut: rows above the baseline
    int firstRow = 0; // rows of the uncut image kept: [firstRow, firstRow + rows)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage; // the kept rows only
};

// Renders the glyph, upright or (`turn` not null) turned, and cuts the horizontal image to the
// cell (rows outside -descent <= Y < ascent). False when FreeType cannot load or render it.
bool RenderCut(const ScaledFace& font, GlyphId glyph, const QuarterTurn* turn, CutImage& out);

// round(value * numerator / denominator), halves rounded up, for a positive denominator.
inline long long ScaleRound(long long value, long long numerator, long long denominator) {
    const long long twice = 2 * value * numerator + denominator;
    const long long d = 2 * denominator;
    return twice >= 0 ? twice / d : -((-twice + d - 1) / d);
}

// floor(numerator / denominator) for a positive denominator.
inline long long FloorDiv(long long numerator, long long denominator) {
    return numerator >= 0 ? numerator / denominator
                          : -((-numerator + denominator - 1) / denominator);
}

} // namespace standin
