// Characters drawn alone in the horizontal form through the font's features (font_shaping.cpp).
#pragma once

#include "font/form/form_face.h"

#include <vector>

namespace standin {

// One range of the measured table: the features (four-letter tags separated by spaces) a
// character drawn alone goes through and the script they are looked up in; whether it is drawn
// as its canonical decomposition; or
// "apart": drawn as the first character of its decomposition followed by its own glyph.
struct LoneShaping {
    char32_t first;
    char32_t last;
    const char* features;
    const char* script;   // the script tag they are looked up in; empty: the character's own
    const char* scripts;  // for a character of no script of its own: the scripts it is used
                          // with (ISO 15924 codes separated by spaces), tried in turn
    const char* withFina; // the Arabic shaper's characters: the features that apply in a font
                          // with a positional feature or `rlig` (empty for every other)
    bool decomposed;
    bool apart;
};
// An Arabic letter and its isolated presentation form.
struct IsolatedForm {
    char32_t letter;
    char32_t form;
};
// The isolated presentation form of an Arabic letter; 0 when it has none.
char32_t IsolatedFormOf(char32_t letter);
// The table's entry for a code point; null when the character goes through no feature.
const LoneShaping* LoneShapingOf(char32_t codePoint);
// The glyphs `codePoint` drawn alone in the horizontal form comes to, in drawing order; false
// when it is drawn as its own glyph. `arabic`, when given, tells whether the Arabic shaper shaped
// it (a character of the shaper in a font with its features), even into its own glyph.
bool ShapeAlone(FormFace& font, char32_t codePoint, std::vector<GlyphId>& glyphs,
                bool* arabic = nullptr);

} // namespace standin
