// The vertical-writing form: the character set and script the font is realised with, the
// script's 'vrt2'/'vert' lookups and the vertical metrics (vhea/vmtx), and, as glyphs are drawn,
// which glyph a character draws and whether it turns, and where the turned glyph lands. The
// cases that hold each rule are listed in docs/rendering-rules.md.
#include "font_vertical.h"

#include "face_choice.h"
#include "face_tables.h"
#include "font_scaler.h"

#include "sfnt_reader.h"
#include "vertical_orientation.h"

#include FT_TRUETYPE_TAGS_H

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
// (font_budget.h): its glyph is left as it was.
VerticalSubstitution SubstituteVertical(RealizedFont& font, FT_UInt& glyph) {
    if (font.verticalLookups.empty()) {
        return VerticalSubstitution::None;
    }
    WorkBudget work(std::min(kGsubWorkPerCharacter, font.gsubWork.Left()));
    const std::uint64_t given = work.Left();
    std::uint32_t current = glyph;
    const auto glyphs = GlyphCount(font);
    VerticalSubstitution outcome = VerticalSubstitution::None;
    for (unsigned lookup : font.verticalLookups) {
        if (SingleSubstitute(font.gsub.get(), lookup, current, work) && current >= glyphs) {
            outcome = VerticalSubstitution::PastTheGlyphs;
            break;
        }
        if (work.Spent()) {
            break;
        }
    }
    font.gsubWork.Spend(given - work.Left());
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
    const FT_Glyph_Metrics& metrics = layout.metrics;
    if (!layout.fitted) {
        return FloorDiv(metrics.vertBearingY + metrics.horiBearingY, 64) - top;
    }
    return FloorDiv(metrics.vertBearingY, 64) + FloorDiv(metrics.horiBearingY, 64) - top;
}

} // namespace

// The character set the font is realised with and the script whose vertical feature counts.
// A requested character set the font has a code page of wins; otherwise (DEFAULT_CHARSET and the
// rest) the font's code pages decide in this order: Latin-1, JIS, GB2312, Big5, Wansung, Johab
// (so for DEFAULT_CHARSET a font with Latin-1 takes 'latn', even for kana); a font with none of
// them is ANSI. The code pages of a character set are those the substitute search asks for
// (CodePagesFor).
std::pair<BYTE, hb_tag_t> CharSetAndScript(BYTE requested, std::uint32_t pages) {
    static constexpr std::pair<BYTE, hb_tag_t> kInOrder[] = {
        {ANSI_CHARSET, HB_TAG('l', 'a', 't', 'n')},
        {SHIFTJIS_CHARSET, HB_TAG('k', 'a', 'n', 'a')},
        {GB2312_CHARSET, HB_TAG('h', 'a', 'n', 'i')},
        {CHINESEBIG5_CHARSET, HB_TAG('h', 'a', 'n', 'i')},
        {HANGUL_CHARSET, HB_TAG('h', 'a', 'n', 'g')},
    };
    for (const auto& c : kInOrder) {
        if (c.first == requested && (pages & CodePagesFor(c.first)) != 0) {
            return c;
        }
    }
    for (const auto& c : kInOrder) {
        if ((pages & CodePagesFor(c.first)) != 0) {
            return c;
        }
    }
    return kInOrder[0];
}

// The vertical form's substitutions: the GSUB table and the lookups of the script's vertical
// feature. A font without a GSUB table has none, and HarfBuzz is not asked (nor loaded) for it.
// False when the font has a GSUB table but HarfBuzz cannot be loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script) {
    if (TableLength(font.tables, TTAG_GSUB) == 0) {
        return true;
    }
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    hb_face_t* face = FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem));
    font.gsub.reset(hb->faceReferenceTable(face, HB_OT_TAG_GSUB));
    font.verticalLookups = VerticalLookups(*hb, face, script);
    // A table HarfBuzz could not read for want of memory fails the realisation.
    ThrowIfStarved(font.hbFace);
    return true;
}

// vhea's numOfLongVerMetrics and vmtx; why not, when either is missing, vhea is short, the count
// is 0 or nothing of vmtx lies inside the file.
// Rule: entries that vmtx lacks (a table shorter than the glyph count needs, or cut by the end of
// the file) count as 0; a count above the glyph count keeps the metrics, every glyph then having
// a long entry.
// Only what the metrics use is read of either table: vhea's fields up to numOfLongVerMetrics, and
// of vmtx at most 4 bytes a glyph (long entries, then short ones, reach no further).
Expected<void, std::string> LoadVerticalMetrics(RealizedFont& font) {
    constexpr std::size_t kVheaFields = 36;
    const Expected<std::vector<FT_Byte>, TableMiss> vheaBytes =
        ReadableTable(font.tables, TTAG_vhea, kVheaFields);
    if (!vheaBytes) {
        return Fail(std::string("vhea ") + Describe(vheaBytes.error()));
    }
    const auto glyphs = GlyphCount(font);
    const Expected<std::vector<FT_Byte>, TableMiss> vmtxBytes =
        ReadableTable(font.tables, TTAG_vmtx, std::max<std::size_t>(4 * std::size_t{glyphs}, 1));
    if (!vmtxBytes) {
        return Fail(std::string("vmtx ") + Describe(vmtxBytes.error()));
    }
    const sfnt::BigEndian vhea(*vheaBytes);
    const sfnt::BigEndian vmtx(*vmtxBytes);
    unsigned longMetrics = 0;
    if (!vhea.U16(34, longMetrics)) {
        return Fail(std::string("vhea shorter than its fields"));
    }
    if (longMetrics == 0) {
        return Fail(std::string("vhea counts no long metrics"));
    }
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(vmtx.U16Or(at, 0)); };
    font.vAdvances.resize(std::min(longMetrics, glyphs));
    font.vTopBearings.resize(glyphs);
    for (unsigned g = 0; g < glyphs; ++g) {
        if (g < longMetrics) {
            font.vAdvances[g] = u16(4u * g);
            font.vTopBearings[g] = static_cast<std::int16_t>(u16(4u * g + 2));
        } else {
            font.vTopBearings[g] =
                static_cast<std::int16_t>(u16(4u * longMetrics + 2ull * (g - longMetrics)));
        }
    }
    return {};
}

// The cut image turned a quarter turn counter-clockwise. The horizontal pixel in column x (from
// the origin) and row Y (upward from the baseline) lands at
//   X = L + Htop - 1 - Y,  y = ascent + D - 1 - x
// from the cell's top-left corner, where Htop is the cut image's height above the baseline,
// D = -sTypoDescender in pixels through the font's 16.16 scale (RealizedFont::verticalDescent)
// and L the column of the top row (VerticalTopColumn); without vertical metrics,
// L = round((sTypoAscender - sTypoDescender) * ppem / upem) - D - Htop, the units scaled and
// rounded once (ScaleRound), not through the 16.16 scale. Without OS/2 the typo values are
// FreeType's ascender and descender (hhea's; font_size.cpp SetSize).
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
DrawnGlyph Turned(const RealizedFont& font, FT_UInt glyph, const VerticalLayout& layout,
                  const CutImage& image, int horizontalAdvance) {
    const int htop = image.top - image.firstRow;
    const FT_Glyph_Metrics& vertical = layout.metrics;
    const bool haveVertical = layout.fitted;
    const int columns = haveVertical
                            ? std::clamp(static_cast<int>(vertical.width / 64), 0, image.width)
                            : image.width;
    const int keptRows =
        haveVertical
            ? std::clamp(static_cast<int>(vertical.height / 64) - image.firstRow, 0, image.rows)
            : image.rows;
    long long leftGap = 0;
    int advance = horizontalAdvance;
    if (font.HasVerticalMetrics()) {
        leftGap = layout.measured ? VerticalTopColumn(layout, image.top) : 0;
        const std::size_t a = std::min<std::size_t>(glyph, font.vAdvances.size() - 1);
        advance = static_cast<int>(ScaleRound(font.vAdvances[a], font.ppem, font.upem));
    } else {
        leftGap = ScaleRound(static_cast<long long>(font.typoAscender) - font.typoDescender,
                             font.ppem, font.upem) -
                  font.verticalDescent - htop;
    }
    DrawnGlyph drawn;
    drawn.width = keptRows;
    drawn.rows = columns;
    // The kept row r lands in column L + Htop - top + firstRow + r = L + r.
    drawn.left = static_cast<int>(leftGap);
    drawn.top = font.ascent + font.verticalDescent - image.left - columns;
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

bool VerticalGlyph(RealizedFont& font, char32_t codePoint, FT_UInt& glyph) {
    switch (SubstituteVertical(font, glyph)) {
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

} // namespace standin
