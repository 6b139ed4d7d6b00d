// A character ready to draw, as the glyph cache keeps it.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

// One character ready to draw: its coverage image (grey levels, see kCoverageLevels in
// font/raster/grey_tone.h; `width` x `rows`, top row first) placed relative to the top-left corner
// of the character cell, and the pen advance.
struct DrawnGlyph {
    int left = 0; // image column 0 is at cell x + left
    int top = 0;  // image row 0 is at cell y + top
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
    // A character drawn as several glyphs: each drawn in turn, placed relative to the same cell
    // (the fields above then hold the advance only).
    std::vector<DrawnGlyph> parts;

    bool Empty() const { return width <= 0 || rows <= 0; }
};

} // namespace standin
