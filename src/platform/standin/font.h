// The text code's internals: a realised font (the matched face at the requested size, with the
// choices the vertical-writing form needs) and its per-character cache of drawable glyphs.
//
// The parts of font realisation, one decision a file, each with a header of its own that a file
// includes for what it uses:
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
//   font_size.cpp       the size rule and the text metrics
//   font_shaping.cpp    characters drawn alone through the font's features (HarfBuzz)
//   font_vertical.cpp   the vertical form: character set and script, lookups, vertical metrics,
//                       the glyph a character draws and the placement of a turned glyph
//   font_glyph.cpp      the drawable glyph of a character and the per-font cache
//   font_realize.cpp    a request's LOGFONTA walked through the above
// Beneath them:
//   font_scaler.cpp     FreeType's part: sizing, glyph indices and advances, loading, rendering
//   font_stream.cpp     faces opened by FreeType through positioned reads of the file
//   harfbuzz.cpp        HarfBuzz, loaded on first use, reading tables through the bounded reader
//   sfnt_reader.cpp     the one bounded reader of sfnt files (checked big-endian numbers,
//                       positioned reads of regular files, capped collections and name tables)
#pragma once

#include "font_budget.h"
#include "grey_tone.h"
#include "harfbuzz.h"
#include "internal.h"
#include "sfnt_reader.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace standin {

// ---- Owners of the C libraries' handles ---------------------------------------------------------

struct FtLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
// The FreeType library is shared: every face holds a reference, so the library outlives the last
// face whatever order static objects are destroyed in at exit.
using FtLibrary = std::shared_ptr<FT_LibraryRec_>;
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;

// ---- OS/2 code pages (ulCodePageRange1 bits) ----------------------------------------------------

inline constexpr std::uint32_t kCodePageLatin1 = 1u << 0;
inline constexpr std::uint32_t kCodePageJis = 1u << 17;
inline constexpr std::uint32_t kCodePageGb2312 = 1u << 18;
inline constexpr std::uint32_t kCodePageWansung = 1u << 19;
inline constexpr std::uint32_t kCodePageBig5 = 1u << 20;
inline constexpr std::uint32_t kCodePageJohab = 1u << 21;
inline constexpr std::uint32_t kCodePagesCjk =
    kCodePageJis | kCodePageGb2312 | kCodePageWansung | kCodePageBig5 | kCodePageJohab;

// ---- Glyphs -------------------------------------------------------------------------------------

// One character ready to draw: its coverage image (grey levels, see kCoverageLevels; `width` x
// `rows`, top row first) placed relative to the top-left corner of the character cell, and the pen
// advance.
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

// ---- The realised font
// ---------------------------------------------------------------------------

// What the size rule, the text metrics and the rendering take of a face FreeType opens, from its
// head, hhea, OS/2, post and gasp read as FreeType reads them (face_tables.cpp ReadStyleFacts), in
// font units.
struct FaceMetrics {
    int upem = 0;      // head.unitsPerEm
    int ascender = 0;  // hhea's ascender, or when it and the descender are 0, OS/2's typo
    int descender = 0; // ascender (else win ascent), and the descender likewise, negative
    int lineGap = 0;   // hhea.lineGap
    int hheaAscender = 0;
    int hheaDescender = 0;
    int maxAdvance = 0;  // hhea.advanceWidthMax, as a signed 16-bit value
    bool hasOs2 = false; // false for an OS/2 of version 0xFFFF or whose fields cannot be read
    int winAscent = 0;
    int winDescent = 0;
    int typoAscender = 0;
    int typoDescender = 0;
    int avgCharWidth = 0; // xAvgCharWidth
    int weightClass = 0;
    int firstChar = 0;       // usFirstCharIndex
    int lastChar = 0;        // usLastCharIndex
    bool italic = false;     // OS/2 fsSelection bit 0 or 9, or without OS/2 head macStyle bit 1
    bool fixedPitch = false; // post isFixedPitch

    // OS/2 panose bProportion (9: monospaced); 0 without OS/2.
    int panoseProportion = 0;
    // gasp: the ranges' (maxPPEM, flags) in table order; none without a table FreeType reads (of
    // a version above 1, or whose ranges run past the end of the file).
    std::vector<std::pair<unsigned, unsigned>> gaspRanges;

    // The gasp flags at `ppem`: those of the first range reaching it; none without a table or a
    // range reaching it.
    std::optional<unsigned> GaspFlags(unsigned ppem) const {
        for (const auto& [maxPpem, flags] : gaspRanges) {
            if (ppem <= maxPpem) {
                return flags;
            }
        }
        return std::nullopt;
    }
};

struct RealizedFont {
    FtLibrary library; // declared before `face`: destroyed after it
    FtFace face;
    sfnt::FaceTables tables; // the file `face` reads and its table directory
    HbFace hbFace;           // over `tables`; made when HarfBuzz is first asked about the font
    HbBlob gsub;             // the face's GSUB table, for the vertical form of a font with one

    std::string file; // the matched font file, for diagnostics
    bool vertical = false;
    bool mono = false; // NONANTIALIASED_QUALITY
    BYTE charSet = ANSI_CHARSET;
    std::uint32_t codePages = 0; // OS/2 ulCodePageRange1
    FaceMetrics faceMetrics;

    // Sizes: ppem is the em in pixels; the cell is ascent + descent pixels tall.
    int upem = 0;
    int ppem = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0; // the cell less the em (win metrics: in units, then scaled); below
                             // 0 when the cell is smaller than the em
    int cellUnits = 0;       // win ascent + win descent, font units
    int typoAscender = 0;    // font units
    int typoDescender = 0;   // font units, negative below the baseline
    int verticalDescent = 0; // D: -sTypoDescender in pixels (Scaled)
    // Pixels per font unit in 16.16, FT_DivFix(ppem, upem): the font's metrics are scaled by it.
    FT_Fixed unitScale = 0;

    // Vertical metrics from vhea/vmtx (empty when the font has none).
    std::vector<std::uint16_t> vAdvances;   // numOfLongVerMetrics entries, at most one a glyph
    std::vector<std::int16_t> vTopBearings; // one per glyph (the last advance repeats)

    // The 'vrt2' (else 'vert') lookups of the chosen script, in feature order.
    std::vector<unsigned> verticalLookups;
    // What is left of the font's GSUB work (font_budget.h) for the vertical substitution.
    WorkBudget gsubWork{kGsubWorkPerFont};

    TEXTMETRICW metrics{};

    // Drawable glyphs by code point, filled as characters are first drawn.
    std::unordered_map<char32_t, DrawnGlyph> glyphs;

    bool HasVerticalMetrics() const { return !vAdvances.empty(); }
};

// What realising a LOGFONTA came to: the outcome, and the matched, sized font for
// FontOutcome::Font (null otherwise).
struct Realization {
    FontOutcome outcome = FontOutcome::NoFont;
    FontFault fault = FontFault::None; // why, when there is no font
    std::shared_ptr<RealizedFont> font;
};

// Matches and sizes the font a LOGFONTA asks for.
Realization Realize(const LOGFONTA& lf);

// The last-error code GetTextMetricsW reports for an outcome without a font.
DWORD ErrorOf(FontOutcome outcome);

// The drawable glyph for a code point, rendered (and cached) on first use. Null when FreeType
// cannot load or render it.
const DrawnGlyph* GlyphFor(RealizedFont& font, char32_t codePoint);

// The code point whose glyph a character draws: U+0020 for the right-to-left format characters
// U+061C, U+070F, U+200F, U+202B and U+202E, in both forms; the character itself otherwise.
char32_t DrawnAs(char32_t codePoint);

// Applies lookup `lookupIndex` of a GSUB table to one glyph when it is a single substitution
// (type 1; an extension lookup substitutes nothing); true when a subtable covered the glyph and
// replaced it. The output is the subtable's, unchecked: it may lie past the font's glyphs. The
// work is paid from `budget`; false, substituting nothing, when it runs out (budget.Spent()).
bool SingleSubstitute(hb_blob_t* gsub, unsigned lookupIndex, std::uint32_t& glyph,
                      WorkBudget& budget);

// round(value * numerator / denominator), halves rounded up, for a positive denominator.
inline long long ScaleRound(long long value, long long numerator, long long denominator) {
    const long long twice = 2 * value * numerator + denominator;
    const long long d = 2 * denominator;
    return twice >= 0 ? twice / d : -((-twice + d - 1) / d);
}

// floor(numerator / denominator) for a positive denominator.
inline long long FloorDiv(long long numerator, long long denominator) {
    return numerator >= 0 ? numerator / denominator
                          : -((-numerator + denominator - 1) / denominator);
}

} // namespace standin
