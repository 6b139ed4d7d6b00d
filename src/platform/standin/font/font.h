// The text code's internals: a realised font (the matched face at the requested size, with the
// choices the vertical-writing form needs) and its per-character cache of drawable glyphs.
//
// The stand-in's rooms, from the top down: each includes only what is listed after it, each file
// with a header of its own that a file includes, by its path from src/platform/standin, for what
// it uses. The stages of font/ work on their own parts of the realised font, which is built on
// them.
//   gdi/            the operations of the contract (include/platform.h): the handle table and the
//                   objects behind it (objects.cpp, internal.h), bitmaps and raster operations
//                   (bitmaps.cpp), the kernel's heap, files and strings (kernel.cpp), the fault
//                   seam (fault.cpp) and the text operations (text.cpp), which ask for a font:
//   font/           the font path, by stage:
//     layout/       a run's layout: which drawable glyph each character comes to and where on the
//                   line it goes (text_layout.cpp)
//     font.h        the realised font, made once for a request (font_realize.cpp), its glyphs
//                   drawn and cached as characters are first drawn (font_glyph.cpp), over:
//     form/         what a character draws in each form, over the face as the forms draw with
//                   it (form_face.h: sized, with its tables and the HarfBuzz face over them),
//                   ready to draw (drawn_glyph.h): upright, through the font's features
//                   (font_shaping.cpp); vertical: the script, its lookups, the vertical metrics
//                   and the typo line, made once (vertical_form.h), then the glyph a character
//                   draws, whether it turns, and the turned glyph rasterised, cut and placed
//                   (font_vertical.cpp, font_gsub.cpp, vertical_orientation.cpp); HarfBuzz,
//                   loaded on first use, reading tables through the bounded reader (harfbuzz.cpp)
//     size/         the size rule, which sizes the face, and the text metrics it gives
//                   (font_size.cpp), with VDMX (font_vdmx.cpp)
//     face/         which face answers to a name, the substitute and the character set it is
//                   realised with (face_choice.cpp), over the name rules (face_names.cpp), one
//                   record per face whether FreeType opened it or it was read by hand
//                   (face_facts.cpp), and the usability rule and the face's tables read as
//                   FreeType reads them (face_tables.cpp)
//       catalogue/  the installed faces the choice looks among (font_catalogue.cpp), put
//                   together from what fontconfig lists, read once per configuration
//                   (font_listing.cpp, the only user of fontconfig), the faces of the font
//                   directories' files that fontconfig left out (font_scanner.cpp), which files
//                   of each directory to read, kept between runs in the user's cache folder
//                   (font_scan_cache.cpp), and what is learnt under one configuration
//                   (font_catalogue_cache.h)
//     font_debug.cpp  the font path's debug output
//     raster/       FreeType's part: its handles, owned (freetype.h), the face at its size
//                   (ScaledFace), sizing, glyph indices and advances, loading and rendering
//                   (font_scaler.cpp), faces opened through positioned reads of the file
//                   (font_stream.cpp), and coverage as the platform's grey levels (grey_tone.cpp)
//     font_outcome.h  what the font path comes to: one vocabulary of failure for every stage
//   sfnt/           the one bounded reader of sfnt files (sfnt_reader.cpp: checked big-endian
//                   numbers, positioned reads of regular files, capped collections and name
//                   tables), the table tags and typed table views (sfnt_tables.cpp) and the
//                   value-or-reason type (expected.h)
#pragma once

#include "font/face/face_tables.h"
#include "font/font_outcome.h"
#include "font/form/drawn_glyph.h"
#include "font/form/font_budget.h"
#include "font/form/form_face.h"
#include "font/form/vertical_form.h"
#include "platform.h"
#include "sfnt/sfnt_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace standin {

// ---- The realised font
// ---------------------------------------------------------------------------

// The face FreeType opened at its size with its tables (the forms' part, FormFace, over the
// raster's, ScaledFace), and what the rest of the font path made of it once: the face's facts,
// its text metrics, its form; and the glyphs drawn.
struct RealizedFont : FormFace {

    std::string file; // the matched font file, for diagnostics
    BYTE charSet = ANSI_CHARSET;
    std::uint32_t codePages = 0; // OS/2 ulCodePageRange1
    FaceMetrics faceMetrics;

    // The vertical-writing form; none for the upright form.
    std::optional<VerticalForm> vertical;
    // What is left of the font's GSUB work (font_budget.h) for the vertical substitution.
    WorkBudget gsubWork{kGsubWorkPerFont};

    TEXTMETRICW metrics{};

    // Drawable glyphs by code point, filled as characters are first drawn.
    std::unordered_map<char32_t, DrawnGlyph> glyphs;
};

// Matches and sizes the font a LOGFONTA asks for.
Realization Realize(const LOGFONTA& lf);

// The drawable glyph for a code point, rendered (and cached) on first use. Null when FreeType
// cannot load or render it.
const DrawnGlyph* GlyphFor(RealizedFont& font, char32_t codePoint);

} // namespace standin
