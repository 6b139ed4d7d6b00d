// Which characters the vertical-writing form turns a quarter turn. The answer is a table the
// build generates (generator/turning_table.cpp): the reference's turning as measured over the
// first plane (generator/vertical_turns.txt), and beyond it Unicode's Vertical_Orientation as ICU
// gives it, so that nothing of ICU is linked or loaded at run time.
#pragma once

namespace standin {

// An inclusive range of code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// True when the vertical form turns the character's glyph a quarter turn (as KA), false when it
// draws it as the horizontal form does (as A), and for values that are not code points (above
// U+10FFFF).
bool TurnsInVerticalForm(char32_t codePoint);

} // namespace standin
