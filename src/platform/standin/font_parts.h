// The parts of font realisation and what passes between them, one decision a file:
//   font_catalogue.cpp  the installed faces, put together from:
//     font_listing.cpp  what fontconfig lists, read once per configuration (the only user of
//                       fontconfig)
//     font_scanner.cpp  the faces of the font directories' files that fontconfig left out
//     font_scan_cache.cpp  which files of each directory to read, kept between runs in the
//                       user's cache folder
//     font_catalogue_cache.h  what is learnt under one configuration, passed to what fills it
//   face_names.cpp      the name rules, over name records and strings
//   face_tables.cpp     the usability rule and the reading of sfnt tables through the bounded
//                       reader (as FreeType reads them for a face it opens)
//   face_facts.cpp      one record per face, whether FreeType opened it or it was read by hand
//   face_choice.cpp     the face that answers to a name, and the substitute
//   font_size.cpp       the size rule, the 16.16 scale and the text metrics
//   font_vertical.cpp   the vertical form: character set and script, lookups, vertical metrics,
//                       the glyph a character draws and the placement of a turned glyph
//   font_glyph.cpp      glyph images: rendering, cutting to the cell, the per-font cache
//   font_realize.cpp    a request's LOGFONTA walked through the above
// Each part has a header of its own (face_facts.h, face_names.h, face_tables.h, font_catalogue.h,
// face_choice.h, font_size.h), which a file includes for what it uses; this header gathers them
// with the glyph images and the vertical form.
// Beneath them, two headers of their own:
//   sfnt_reader.h       the one bounded reader of sfnt files (checked big-endian numbers,
//                       positioned reads of regular files, capped collections and name tables)
//   font_stream.h       faces opened by FreeType through positioned reads of the file
#pragma once

#include "face_choice.h"
#include "face_facts.h"
#include "face_names.h"
#include "face_tables.h"
#include "font.h"
#include "font_catalogue.h"
#include "font_size.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// ---- Glyph images (font_glyph.cpp) --------------------------------------------------------------

// The horizontal glyph image, rows outside -descent <= Y < ascent cut off.
struct CutImage {
    int left = 0;     // column 0 relative to the glyph origin
    int top = 0;      // bitmap_top before the cut: rows above the baseline
    int firstRow = 0; // rows of the uncut image kept: [firstRow, firstRow + rows)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage; // the kept rows only
};

// The flags a glyph is loaded with at the font's size (the rendering rule).
FT_Int32 GlyphLoadFlags(const RealizedFont& font);

// ---- Characters drawn alone through the font's features (font_shaping.cpp) -------------------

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
// when it is drawn as its own glyph.
bool ShapeAlone(RealizedFont& font, char32_t codePoint, std::vector<FT_UInt>& glyphs);

// ---- Vertical form (font_vertical.cpp) ----------------------------------------------------------

// The character set the font is realised with and the script whose vertical feature counts.
std::pair<BYTE, hb_tag_t> CharSetAndScript(BYTE requested, std::uint32_t pages);
// The vertical form's substitutions; false when the font has a GSUB table but HarfBuzz cannot be
// loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script);
// vhea's numOfLongVerMetrics and vmtx; why not, when the font has none usable.
Expected<void, std::string> LoadVerticalMetrics(FT_Face face, RealizedFont& font);

// The glyph the vertical form draws for `codePoint` (`glyph` in: the character's glyph; out: after
// the vertical substitutions); true when it turns a quarter turn.
bool VerticalGlyph(const RealizedFont& font, char32_t codePoint, FT_UInt& glyph);

// The glyph loaded for vertical layout: its grid-fitted metrics, when the font has vertical
// metrics and the glyph loads.
struct VerticalLayout {
    bool fitted = false;
    FT_Glyph_Metrics metrics{};
};
VerticalLayout VerticalLayoutOf(const RealizedFont& font, FT_UInt glyph);

// The cut horizontal image of `glyph` turned a quarter turn and placed in the cell by the font's
// vertical metrics (`layout`, of the same glyph), with its vertical advance.
DrawnGlyph Turned(const RealizedFont& font, FT_UInt glyph, const VerticalLayout& layout,
                  const CutImage& image, int horizontalAdvance);

} // namespace standin
