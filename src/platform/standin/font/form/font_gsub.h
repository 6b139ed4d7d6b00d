// Single substitutions read straight from a GSUB table (font_gsub.cpp).
#pragma once

#include "font/form/font_budget.h"
#include "font/form/harfbuzz.h"

#include <cstdint>

namespace standin {

// Applies lookup `lookupIndex` of a GSUB table to one glyph when it is a single substitution
// (type 1; an extension lookup substitutes nothing); true when a subtable covered the glyph and
// replaced it. The output is the subtable's, unchecked: it may lie past the font's glyphs. The
// work is paid from `budget`; false, substituting nothing, when it runs out (budget.Spent()).
bool SingleSubstitute(hb_blob_t* gsub, unsigned lookupIndex, std::uint32_t& glyph,
                      WorkBudget& budget);

} // namespace standin
