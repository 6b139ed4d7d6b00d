// The layout of a run of text (text_layout.cpp): the step between the characters TextOutW is given
// and the raster, which says which drawable glyph each character comes to and where on the line
// it goes. The cases that hold each rule are listed in docs/rendering-rules.md.
#pragma once

#include "font/font.h"

#include <vector>

namespace standin {

// What the advance rule of a run takes of a font.
struct PitchFacts {
    bool monospaced = false; // post isFixedPitch, or OS/2 panose bProportion 9 (monospaced)
    int average = 0;         // OS/2 xAvgCharWidth in pixels (tmAveCharWidth); 0 without one
    int doubleWidth = 0;     // twice xAvgCharWidth, scaled as one number
};
PitchFacts PitchOf(const RealizedFont& font);

// The advance a glyph whose own advance is `advance` pixels takes in a run.
int RunAdvance(int advance, const PitchFacts& pitch);

// The code units of a run in the order they are drawn, left to right.
std::vector<WCHAR> VisualOrder(const WCHAR* text, int count);

// One character of a run: the glyph it draws, its cell's left edge relative to the run's start,
// and the width of the cell.
struct LaidCharacter {
    const DrawnGlyph* glyph;
    long long x;
    int advance;
};

// The characters of `count` UTF-16 code units in the order they are drawn, each placed after the
// one before. A character whose glyph cannot be loaded or rendered is left out.
std::vector<LaidCharacter> LayOutRun(RealizedFont& font, const WCHAR* text, int count);

} // namespace standin
