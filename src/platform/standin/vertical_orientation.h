// Which characters stand upright in vertical text. The answer is Unicode's Vertical_Orientation
// property as ICU gives it, taken from ICU when the stand-in is built (generator/upright_table.cpp)
// so that nothing of ICU is linked or loaded at run time.
#pragma once

namespace standin {

// An inclusive range of code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// True when the character's Vertical_Orientation is U or Tu; false for R and Tr, and for values
// that are not code points (above U+10FFFF).
bool StandsUpright(char32_t codePoint);

} // namespace standin
