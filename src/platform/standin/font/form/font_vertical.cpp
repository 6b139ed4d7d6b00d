// The vertical-writing form, all of it: the script whose vertical feature counts, its
// 'vrt2'/'vert' lookups, the vertical metrics (vhea/vmtx) and the typo line, made once when the
// font is realised; and, as glyphs are drawn, which glyph a character draws and whether it turns,
// the box its turned outline is rasterised into and where the turned glyph lands. The cases that
// hold each rule are listed in docs/rendering-rules.md.
#include "font/form/font_vertical.h"

#include "font/face/face_tables.h"
#include "font/font_debug.h"
#include "font/form/font_gsub.h"
#include "font/form/font_shaping.h"
#include "font/raster/font_scaler.h"

#include "font/form/vertical_orientation.h"
#include "sfnt/sfnt_reader.h"
#include "sfnt/sfnt_tables.h"

#include <algorithm>
#include <string>

namespace standin {
namespace {

// The lookups of 'vrt2' (else 'vert') in the default language system of exactly `script`;
// empty when the font's GSUB has no such script (HarfBuzz's fallback to DFLT is not taken).
std::vector<unsigned> VerticalLookups(const HarfBuzzCalls& hb, hb_face_t* face, hb_tag_t script) {
    std::vector<unsigned> lookups;
    unsigned scriptIndex = 0;
    if (!hb.findScript(face, HB_OT_TAG_GSUB, script, &scriptIndex)) {
        return lookups;
    }
    unsigned featureIndex = 0;
    const bool found =
        hb.findFeature(face, HB_OT_TAG_GSUB, scriptIndex, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                       HB_TAG('v', 'r', 't', '2'), &featureIndex) ||
        hb.findFeature(face, HB_OT_TAG_GSUB, scriptIndex, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                       HB_TAG('v', 'e', 'r', 't'), &featureIndex);
    if (!found) {
        return lookups;
    }
    unsigned batch[32];
    for (unsigned offset = 0;;) {
        unsigned count = 32;
        const unsigned total =
            hb.featureGetLookups(face, HB_OT_TAG_GSUB, featureIndex, offset, &count, batch);
        lookups.insert(lookups.end(), batch, batch + count);
        offset += count;
        if (count == 0 || offset >= total) {
            break;
        }
    }
    return lookups;
}

enum class VerticalSubstitution { None, Substituted, PastTheGlyphs };

// Applies the font's vertical lookups in order. A substitute past the font's last glyph ends
// the substitution: the glyph becomes glyph 0, drawn upright whatever the character's
// orientation; glyph 0 itself as a substitute turns as any other.
// Rule: a glyph the lookups substitute by itself is not substituted: it turns or not as its
// character does. So does a character whose substitution goes over its budget or the font's
// (font_budget.h, `fontWork`): its glyph is left as it was.
VerticalSubstitution SubstituteVertical(const ScaledFace& face, const VerticalForm& form,
                                        WorkBudget& fontWork, GlyphId& glyph) {
    if (form.lookups.empty()) {
        return VerticalSubstitution::None;
    }
    WorkBudget work(std::min(kGsubWorkPerCharacter, fontWork.Left()));
    const std::uint64_t given = work.Left();
    std::uint32_t current = glyph;
    const auto glyphs = GlyphCount(face);
    VerticalSubstitution outcome = VerticalSubstitution::None;
    for (unsigned lookup : form.lookups) {
        if (SingleSubstitute(form.gsub.get(), lookup, current, work) && current >= glyphs) {
            outcome = VerticalSubstitution::PastTheGlyphs;
            break;
        }
        if (work.Spent()) {
            break;
        }
    }
    fontWork.Spend(given - work.Left());
    if (work.Spent()) {
        return VerticalSubstitution::None;
    }
    if (outcome == VerticalSubstitution::PastTheGlyphs) {
        glyph = 0;
        return outcome;
    }
    const bool substituted = current != glyph;
    glyph = current;
    return substituted ? VerticalSubstitution::Substituted : VerticalSubstitution::None;
}

// With vertical metrics, the column where the turned glyph's top row lands; the image's top row
// is `top` rows above the baseline. Rule: the glyph loaded for vertical layout puts its top
// (horiBearingY) at vertBearingY from the vertical origin, both grid-fitted.
// Rule: a glyph loaded unhinted (its font's instructions fail) puts its top there too, but the
// sum of the two unrounded bearings is floored once.
long long VerticalTopColumn(const VerticalLayout& layout, int top) {
    if (!layout.fitted) {
        return FloorDiv(layout.vertBearingY + layout.horiBearingY, 64) - top;
    }
    return FloorDiv(layout.vertBearingY, 64) + FloorDiv(layout.horiBearingY, 64) - top;
}

// The vertical form's substitutions, into `form`: the GSUB table and the lookups of the script's
// vertical feature. A font without a GSUB table has none, and HarfBuzz is not asked (nor loaded)
// for it. False when the font has a GSUB table but HarfBuzz cannot be loaded.
bool LoadLookups(FormFace& font, hb_tag_t script, VerticalForm& form) {
    if (TableLength(font.tables, sfnt::kTagGsub) == 0) {
        return true;
    }
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    hb_face_t* face = FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem));
    form.gsub.reset(hb->faceReferenceTable(face, HB_OT_TAG_GSUB));
    form.lookups = VerticalLookups(*hb, face, script);
    // A table HarfBuzz could not read for want of memory fails the realisation.
    ThrowIfStarved(font.hbFace);
    return true;
}

// vmtx's advance heights, by vhea's numOfLongVerMetrics; none, and the debug output of `file`
// says why, when either is missing, vhea is short, the count is 0 or nothing of vmtx lies inside
// the file.
// Rule: entries that vmtx lacks (a table shorter than the glyph count needs, or cut by the end of
// the file) count as 0; a count above the glyph count keeps the metrics, every glyph then having
// a long entry.
// Only what the metrics use is read of either table: vhea's fields up to numOfLongVerMetrics, and
// of vmtx at most 4 bytes a glyph (long entries, then short ones, reach no further).
std::vector<std::uint16_t> VerticalAdvancesOf(const FormFace& font, const std::string& file) {
    const auto unusable = [&](const char* table, FontFault fault) {
        FontDebugLine(file + ": no usable vertical metrics (" + table + ": " + Describe(fault) +
                      ")");
        return std::vector<std::uint16_t>{};
    };
    const FaceRead<std::vector<std::uint8_t>> vheaBytes =
        ReadableTable(font.tables, sfnt::kTagVhea, sfnt::Vhea::kLength);
    if (!vheaBytes) {
        return unusable("vhea", vheaBytes.error());
    }
    const auto glyphs = GlyphCount(font);
    const FaceRead<std::vector<std::uint8_t>> vmtxBytes = ReadableTable(
        font.tables, sfnt::kTagVmtx, std::max<std::size_t>(4 * std::size_t{glyphs}, 1));
    if (!vmtxBytes) {
        return unusable("vmtx", vmtxBytes.error());
    }
    const sfnt::Read<sfnt::Vhea> vhea = sfnt::VheaOf(sfnt::BigEndian(*vheaBytes));
    if (!vhea) {
        return unusable("vhea", FontFault::VheaShort);
    }
    if (vhea->longMetrics == 0) {
        return unusable("vhea", FontFault::NoLongMetrics);
    }
    return sfnt::VerticalAdvances(sfnt::BigEndian(*vmtxBytes), std::min(vhea->longMetrics, glyphs));
}

// The cut image turned a quarter turn counter-clockwise. The horizontal pixel in column x (from
// the origin) and row Y (upward from the baseline) lands at
//   X = L + Htop - 1 - Y,  y = ascent + D - 1 - x
// from the cell's top-left corner, where Htop is the cut image's height above the baseline,
// D = -sTypoDescender in pixels through the font's 16.16 scale (VerticalForm::descent)
// and L the column of the top row (VerticalTopColumn); without vertical metrics,
// L = round((sTypoAscender - sTypoDescender) * ppem / upem) - D - Htop, the units scaled and
// rounded once (ScaleRound), not through the 16.16 scale. Without OS/2 the typo values are
// FreeType's ascender and descender (hhea's, else OS/2's: FaceMetrics).
// The advance is the glyph's vmtx advance height scaled and rounded (a glyph past the long
// metrics takes the last one), or without vertical metrics the horizontal advance.
// Rule: with vertical metrics the turned glyph keeps only as much of the image as the
// grid-fitted size of the glyph loaded for vertical layout: its first `width` columns
// (vertBearingX, half an advance left of horiBearingX, is floored at another fraction) and its
// first `height` rows (from the top; vertBearingY rounds otherwise than the outline's top), so a
// partly covered right column or bottom row is left out; without vertical metrics, or for a glyph
// loaded unhinted, nothing is.
// RenderCut rasterises no more than that size, so the image comes already cut. A glyph the cell
// cuts is still placed by its whole box.
DrawnGlyph Turned(const ScaledFace& font, const VerticalForm& form, GlyphId glyph,
                  const std::optional<VerticalLayout>& layout, const CutImage& image,
                  int horizontalAdvance) {
    const int htop = image.top - image.firstRow;
    const VerticalLayout vertical = layout.value_or(VerticalLayout{});
    const bool haveVertical = layout && layout->fitted;
    const int columns = haveVertical
                            ? std::clamp(static_cast<int>(vertical.width / 64), 0, image.width)
                            : image.width;
    const int keptRows =
        haveVertical
            ? std::clamp(static_cast<int>(vertical.height / 64) - image.firstRow, 0, image.rows)
            : image.rows;
    long long leftGap = 0;
    int advance = horizontalAdvance;
    if (form.HasVerticalMetrics()) {
        leftGap = layout ? VerticalTopColumn(*layout, image.top) : 0;
        const std::size_t a = std::min<std::size_t>(glyph, form.advances.size() - 1);
        advance = static_cast<int>(ScaleRound(form.advances[a], font.ppem, font.upem));
    } else {
        leftGap = ScaleRound(static_cast<long long>(form.typoAscender) - form.typoDescender,
                             font.ppem, font.upem) -
                  form.descent - htop;
    }
    DrawnGlyph drawn;
    drawn.width = keptRows;
    drawn.rows = columns;
    // The kept row r lands in column L + Htop - top + firstRow + r = L + r.
    drawn.left = static_cast<int>(leftGap);
    drawn.top = font.ascent + form.descent - image.left - columns;
    drawn.advance = advance;
    drawn.coverage.assign(static_cast<std::size_t>(drawn.width) * static_cast<std::size_t>(columns),
                          0);
    for (int j = 0; j < drawn.rows; ++j) {
        const int column = columns - 1 - j;
        for (int i = 0; i < drawn.width; ++i) {
            drawn.coverage[static_cast<std::size_t>(j) * static_cast<std::size_t>(drawn.width) +
                           static_cast<std::size_t>(i)] =
                image.coverage[static_cast<std::size_t>(i) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(column)];
        }
    }
    return drawn;
}

} // namespace

// The script whose vertical feature counts: that of the character set the font is realised with
// (RealizedCharSet), so for DEFAULT_CHARSET a font with Latin-1 takes 'latn', even for kana.
hb_tag_t VerticalScript(BYTE charSet) {
    switch (charSet) {
    case SHIFTJIS_CHARSET:
        return HB_TAG('k', 'a', 'n', 'a');
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET:
        return HB_TAG('h', 'a', 'n', 'i');
    case HANGUL_CHARSET:
        return HB_TAG('h', 'a', 'n', 'g');
    default:
        return HB_TAG('l', 'a', 't', 'n');
    }
}

FaceRead<VerticalForm> MakeVerticalForm(FormFace& font, const FaceMetrics& lines,
                                        const std::string& file, BYTE charSet) {
    VerticalForm form;
    // Without usable vhea and vmtx tables the turned glyphs are placed by the typo line and
    // advance by their horizontal advances (Turned).
    form.advances = VerticalAdvancesOf(font, file);
    form.typoAscender = lines.hasOs2 ? lines.typoAscender : lines.ascender;
    form.typoDescender = lines.hasOs2 ? lines.typoDescender : lines.descender;
    form.descent = ScaledBy(-static_cast<long long>(form.typoDescender), font.unitScale);
    if (!LoadLookups(font, VerticalScript(charSet), form)) {
        return Fail(FontFault::HarfBuzzMissing);
    }
    return form;
}

bool VerticalGlyph(const ScaledFace& face, const VerticalForm& form, WorkBudget& work,
                   char32_t codePoint, GlyphId& glyph) {
    switch (SubstituteVertical(face, form, work, glyph)) {
    case VerticalSubstitution::None:
        // A character turns as the table of turned characters says (vertical_orientation.h).
        return TurnsInVerticalForm(codePoint);
    case VerticalSubstitution::Substituted:
        return true;
    case VerticalSubstitution::PastTheGlyphs:
        return false;
    }
    return false;
}

// Rule: a turned glyph with vertical metrics is rasterised into no more than the grid-fitted
// height (turned: columns from the left) and width (rows from the bottom) of its vertical layout;
// one loaded unhinted, into its whole box.
bool DrawTurned(const ScaledFace& font, const VerticalForm& form, GlyphId glyph, DrawnGlyph& out) {
    const std::optional<VerticalLayout> layout =
        form.HasVerticalMetrics() ? VerticalLayoutOf(font, glyph) : std::nullopt;
    QuarterTurn turn;
    if (layout && layout->fitted) {
        turn.columns = std::max<long long>(0, layout->height / 64);
        turn.rows = std::max<long long>(0, layout->width / 64);
    }
    CutImage image;
    if (!RenderCut(font, glyph, &turn, image)) {
        return false;
    }
    out = Turned(font, form, glyph, layout, image, HorizontalAdvance(font, glyph));
    return true;
}

VerticalDrawing DrawVertical(FormFace& face, const VerticalForm& form, WorkBudget& work,
                             char32_t codePoint, GlyphId& glyph, DrawnGlyph& out) {
    // Rule: a character the table marks apart (the Sinhala two-part vowel signs) is drawn as the
    // glyphs the horizontal form draws, each turned as a character of its own, the next one a
    // vertical advance of the one before further right.
    const LoneShaping* entry = glyph != 0 ? LoneShapingOf(codePoint) : nullptr;
    std::vector<GlyphId> shaped;
    if (entry != nullptr && entry->apart && ShapeAlone(face, codePoint, shaped)) {
        out = DrawnGlyph{};
        for (GlyphId part : shaped) {
            DrawnGlyph turned;
            if (!DrawTurned(face, form, part, turned)) {
                return VerticalDrawing::Failed;
            }
            turned.left += out.advance;
            out.advance += turned.advance;
            out.parts.push_back(std::move(turned));
        }
        return VerticalDrawing::Turned;
    }
    // Rule: a character the Arabic shaper shapes (in a font with its features for the
    // character's script) is drawn as the horizontal form shapes it, a single glyph, turned
    // whatever its class; the vertical feature is not looked up.
    bool arabic = false;
    if (entry != nullptr && entry->withFina[0] != '\0' &&
        ShapeAlone(face, codePoint, shaped, &arabic) && arabic && shaped.size() == 1) {
        glyph = shaped.front();
    }
    if (!arabic && !VerticalGlyph(face, form, work, codePoint, glyph)) {
        return VerticalDrawing::Upright;
    }
    return DrawTurned(face, form, glyph, out) ? VerticalDrawing::Turned : VerticalDrawing::Failed;
}

} // namespace standin
