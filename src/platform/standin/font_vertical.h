// The vertical-writing form (font_vertical.cpp): character set and script, the script's
// lookups, vertical metrics, the glyph a character draws and the placement of a turned glyph.
#pragma once

#include "expected.h"
#include "font.h"
#include "font_scaler.h"

#include <string>
#include <utility>

namespace standin {

// The character set the font is realised with and the script whose vertical feature counts.
std::pair<BYTE, hb_tag_t> CharSetAndScript(BYTE requested, std::uint32_t pages);
// The vertical form's substitutions; false when the font has a GSUB table but HarfBuzz cannot be
// loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script);
// vhea's numOfLongVerMetrics and vmtx; why not, when the font has none usable.
Expected<void, std::string> LoadVerticalMetrics(RealizedFont& font);

// The glyph the vertical form draws for `codePoint` (`glyph` in: the character's glyph; out: after
// the vertical substitutions); true when it turns a quarter turn. The substitution's work is paid
// from the font's budget (font_budget.h).
bool VerticalGlyph(RealizedFont& font, char32_t codePoint, FT_UInt& glyph);

// The cut horizontal image of `glyph` turned a quarter turn and placed in the cell by the font's
// vertical metrics (`layout`, of the same glyph), with its vertical advance.
DrawnGlyph Turned(const RealizedFont& font, FT_UInt glyph, const VerticalLayout& layout,
                  const CutImage& image, int horizontalAdvance);

} // namespace standin
