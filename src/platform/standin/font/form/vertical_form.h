// The vertical-writing form of a realised font: everything turning its glyphs needs, made once
// when the font is realised (MakeVerticalForm, font_vertical.cpp) and not changed afterwards.
#pragma once

#include "font/form/harfbuzz.h"

#include <cstdint>
#include <vector>

namespace standin {

struct VerticalForm {
    HbBlob gsub; // the face's GSUB table, for a font with one
    // The 'vrt2' (else 'vert') lookups of the script, in feature order.
    std::vector<unsigned> lookups;
    // vmtx's advance heights, numOfLongVerMetrics entries, at most one a glyph; empty without
    // usable vhea and vmtx tables.
    std::vector<std::uint16_t> advances;
    int typoAscender = 0;  // OS/2 sTypoAscender (without OS/2: the ascender), font units
    int typoDescender = 0; // likewise the descender, negative below the baseline
    int descent = 0;       // D: -typoDescender in pixels through the font's 16.16 scale

    bool HasVerticalMetrics() const { return !advances.empty(); }
};

} // namespace standin
