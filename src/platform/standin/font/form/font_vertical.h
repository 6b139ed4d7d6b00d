// The vertical-writing form (font_vertical.cpp): made once when a font is realised, then the
// glyph a character draws, whether it turns, and the turned glyph rasterised and placed.
#pragma once

#include "font/font.h"
#include "font/form/vertical_form.h"
#include "font/raster/font_scaler.h"

namespace standin {

// The script whose vertical feature counts, for the character set the font is realised with.
hb_tag_t VerticalScript(BYTE charSet);
// The vertical form of a font sized already, realised with `charSet`: HarfBuzzMissing when the
// font has a GSUB table but HarfBuzz cannot be loaded.
FaceRead<VerticalForm> MakeVerticalForm(RealizedFont& font, BYTE charSet);

// The glyph the vertical form draws for `codePoint` (`glyph` in: the character's glyph; out: after
// the vertical substitutions); true when it turns a quarter turn.
bool VerticalGlyph(const RealizedFont& font, char32_t codePoint, GlyphId& glyph);

// The glyph (one VerticalGlyph turns) rendered turned a quarter turn, cut, and placed in the cell
// by the font's vertical metrics, with its vertical advance; false when FreeType cannot load or
// render it.
bool DrawTurned(const RealizedFont& font, GlyphId glyph, DrawnGlyph& out);

} // namespace standin
