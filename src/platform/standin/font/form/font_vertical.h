// The vertical-writing form (font_vertical.cpp): made once when a font is realised, then the
// glyph a character draws, whether it turns, and the turned glyph rasterised and placed.
#pragma once

#include "font/face/face_tables.h"
#include "font/form/drawn_glyph.h"
#include "font/form/font_budget.h"
#include "font/form/form_face.h"
#include "font/form/vertical_form.h"
#include "platform.h"

#include <string>

namespace standin {

// The script whose vertical feature counts, for the character set the font is realised with.
hb_tag_t VerticalScript(BYTE charSet);
// The vertical form of a face sized already (with `lines`, its line metrics), realised with
// `charSet` (`file` names it in the debug output); HarfBuzzMissing when the face has a GSUB table
// but HarfBuzz cannot be loaded.
FaceRead<VerticalForm> MakeVerticalForm(FormFace& face, const FaceMetrics& lines,
                                        const std::string& file, BYTE charSet);

// The glyph the vertical form draws for `codePoint` (`glyph` in: the character's glyph; out: after
// the vertical substitutions); true when it turns a quarter turn. The substitution's work is paid
// from the font's budget, `work` (font_budget.h).
bool VerticalGlyph(const ScaledFace& face, const VerticalForm& form, WorkBudget& work,
                   char32_t codePoint, GlyphId& glyph);

// What the vertical form draws of a character.
enum class VerticalDrawing {
    Turned,  // the character turned, as DrawVertical gives it
    Upright, // its glyph drawn upright, as the horizontal form draws a glyph
    Failed,  // FreeType cannot load or render a glyph that turns
};
// The vertical form's drawing of `codePoint`, whose glyph is `glyph` (0: unmapped): Turned, into
// `out`; or Upright, `glyph` then the glyph to draw (after the vertical substitutions, whose work
// is paid from `work`).
VerticalDrawing DrawVertical(FormFace& face, const VerticalForm& form, WorkBudget& work,
                             char32_t codePoint, GlyphId& glyph, DrawnGlyph& out);

// The glyph (one VerticalGlyph turns) rendered turned a quarter turn, cut, and placed in the cell
// by the font's vertical metrics, with its vertical advance; false when FreeType cannot load or
// render it.
bool DrawTurned(const ScaledFace& face, const VerticalForm& form, GlyphId glyph, DrawnGlyph& out);

} // namespace standin
