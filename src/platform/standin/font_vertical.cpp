// The vertical-writing form: the character set and script the font is realised with, the
// script's 'vrt2'/'vert' lookups and the vertical metrics (vhea/vmtx).
#include "font_parts.h"

#include "sfnt_reader.h"

#include FT_TRUETYPE_TAGS_H

#include <algorithm>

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

} // namespace

// The character set the font is realised with and the script whose vertical feature counts.
// A requested CJK character set the font supports wins; otherwise (DEFAULT_CHARSET and the rest)
// the font's code pages decide in this order: Latin-1, JIS, GB2312, Big5, Wansung, Johab. The
// code pages of a character set are those the substitute search asks for (CodePagesFor).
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
// feature. A font without a GSUB table has none, and HarfBuzz is not asked (nor loaded) for it;
// HarfBuzz reads the tables through FreeType's face, so the file is not opened again. False
// when the font has a GSUB table but HarfBuzz cannot be loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script) {
    if (TableLength(font.face.get(), TTAG_GSUB) == 0) {
        return true;
    }
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    font.hbFace.reset(hb->ftFaceCreateReferenced(font.face.get()));
    font.gsub.reset(hb->faceReferenceTable(font.hbFace.get(), HB_OT_TAG_GSUB));
    font.verticalLookups = VerticalLookups(*hb, font.hbFace.get(), script);
    return true;
}

// vhea's numOfLongVerMetrics and vmtx; false when either is missing, vhea is short, the count is
// 0 or nothing of vmtx lies inside the file.
// Rule: entries that vmtx lacks (a table shorter than the glyph count needs, or cut by the end of
// the file) count as 0 (face variants "vmtx-short", "vmtx-truncated"); a count above the glyph
// count keeps the metrics, every glyph then having a long entry (face variants "vmetrics-4",
// "vmetrics-65535").
bool LoadVerticalMetrics(FT_Face face, RealizedFont& font) {
    const std::vector<FT_Byte> vheaBytes = ReadableTable(face, TTAG_vhea);
    const std::vector<FT_Byte> vmtxBytes = ReadableTable(face, TTAG_vmtx);
    const sfnt::BigEndian vhea(vheaBytes);
    const sfnt::BigEndian vmtx(vmtxBytes);
    unsigned longMetrics = 0;
    if (!vhea.U16(34, longMetrics) || vmtx.Size() == 0 || longMetrics == 0) {
        return false;
    }
    const auto glyphs = static_cast<unsigned>(std::max<FT_Long>(face->num_glyphs, 0));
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
    return true;
}

} // namespace standin
