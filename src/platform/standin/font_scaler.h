// FreeType's part of a realised font (font_scaler.cpp): the only calls of the font path into
// FreeType, which opens faces (font_stream.cpp), sizes them, indexes and measures their glyphs and
// renders them. Every table the rest of the font path reads comes through the bounded reader
// (face_tables.h).
#pragma once

#include "font.h"

#include <cstdint>
#include <vector>

namespace standin {

// The process's FreeType library, created on first use; null if FreeType cannot start.
FtLibrary TheFreeType();

// Pixels per font unit in 16.16, as FreeType scales a face's metrics: FT_DivFix(ppem, upem).
FT_Fixed UnitScale(long long ppem, long long upem);
// Font units in whole pixels through a 16.16 scale, FT_MulFix(units, scale).
int ScaledBy(long long units, FT_Fixed scale);

// Whether FreeType can scale the font's face (it has outlines).
bool Scalable(const RealizedFont& font);
// Sizes the face at `ppem` pixels per em; false when FreeType cannot.
bool SizeFace(RealizedFont& font, int ppem);

// The glyph of a character by the face's character map as FreeType selects it; 0 when unmapped.
FT_UInt GlyphIndex(const RealizedFont& font, char32_t codePoint);
// The number of glyphs FreeType can load from the face.
unsigned GlyphCount(const RealizedFont& font);
// The advance of a glyph in font units scaled to whole pixels (halves rounded up).
int HorizontalAdvance(const RealizedFont& font, FT_UInt glyph);
// The advance of a glyph as loaded at the font's size (hinted), in whole pixels.
int FittedAdvance(const RealizedFont& font, FT_UInt glyph);

// The glyph loaded for vertical layout: its metrics, when the font has vertical metrics and the
// glyph loads (measured), grid-fitted when it was loaded hinted (fitted).
struct VerticalLayout {
    bool measured = false;
    bool fitted = false;
    FT_Glyph_Metrics metrics{};
};
VerticalLayout VerticalLayoutOf(const RealizedFont& font, FT_UInt glyph);

// The horizontal glyph image, rows outside -descent <= Y < ascent cut off.
struct CutImage {
    int left = 0;     // column 0 relative to the glyph origin
    int top = 0;      // bitmap_top before the cut: rows above the baseline
    int firstRow = 0; // rows of the uncut image kept: [firstRow, firstRow + rows)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage; // the kept rows only
};

// Renders the glyph and cuts it to the cell (rows outside -descent <= Y < ascent); `layout` is
// that of a glyph that turns in vertical text, null for an upright one. False when FreeType cannot
// load or render it.
bool RenderCut(const RealizedFont& font, FT_UInt glyph, const VerticalLayout* layout,
               CutImage& out);

} // namespace standin
