// The size rule, the 16.16 scale of font units to pixels and the text metrics. The cases that hold
// each rule are listed in docs/rendering-rules.md.
#include "font/size/font_size.h"
#include "font/face/face_tables.h"
#include "font/raster/font_scaler.h"
#include "font/size/font_vdmx.h"
#include "sfnt/sfnt_tables.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace standin {
namespace {

// The height used when the request gives 0: a cell this many pixels tall.
constexpr long long kDefaultCellHeight = 16;
// Em sizes are kept within [1, kMaxPpem], so that a wild height cannot ask for giant bitmaps.
constexpr long long kMaxPpem = 2048;

// The em within the range: the size rule's em is clamped to it, and a VDMX record whose em it
// would change is not taken.
long long InEmRange(long long ppem) {
    return std::clamp<long long>(ppem, 1, kMaxPpem);
}

// The em and cell that the font's VDMX table gives for a cell height (positive) or an em height
// (negative, looked up by `ppem`, the em it asks for kept within the range); none when the font
// has no VDMX group for square pixels, the group has no record that fits, or the record's em is
// outside the range, and the win metrics decide. Rule: where a record applies, the em is its
// yPelHeight, the ascent yMax, the descent -yMin, and the internal leading the cell less the em,
// negative when the record is shorter than the em (the group and record choice: font_vdmx.cpp).
std::optional<VdmxSize> VdmxSizeFor(const FaceTables& tables, long long height, long long ppem) {
    const FaceRead<std::vector<std::uint8_t>> table = ReadableTable(tables, sfnt::kTagVdmx);
    if (!table) {
        return std::nullopt;
    }
    const std::vector<VdmxRecord> group = VdmxGroup(table->data(), table->size());
    const std::optional<VdmxSize> size =
        height > 0
            ? VdmxForCellHeight(group, static_cast<int>(std::min<long long>(height, 1 << 20)))
            : VdmxForEm(group, static_cast<int>(ppem));
    if (!size || InEmRange(size->ppem) != size->ppem) {
        return std::nullopt;
    }
    return size;
}

// The text metrics of the sized face, with the internal leading the size rule gave it.
TEXTMETRICW MetricsOf(const ScaledFace& font, const FaceMetrics& lines, int internalLeading,
                      BYTE charSet, const LOGFONTA& lf) {
    TEXTMETRICW tm{};
    tm.tmAscent = font.ascent;
    tm.tmDescent = font.descent;
    tm.tmHeight = font.ascent + font.descent;
    tm.tmInternalLeading = internalLeading;
    const long long hheaHeight = static_cast<long long>(lines.hheaAscender) - lines.hheaDescender;
    const long long winHeight =
        lines.hasOs2 ? static_cast<long long>(lines.winAscent) + lines.winDescent : hheaHeight;
    const long long extra = lines.lineGap - (winHeight - hheaHeight);
    tm.tmExternalLeading = std::max(0, Scaled(extra, font));
    int average = 0;
    if (lines.hasOs2 && lines.avgCharWidth > 0) {
        average = Scaled(lines.avgCharWidth, font);
    } else {
        average = Scaled(lines.maxAdvance, font) / 2;
    }
    tm.tmAveCharWidth = std::max(1, average);
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, Scaled(lines.maxAdvance, font));
    // The requested weight when above 0, else the font's usWeightClass when above 0, else 400.
    tm.tmWeight = lf.lfWeight > 0                           ? lf.lfWeight
                  : (lines.hasOs2 && lines.weightClass > 0) ? lines.weightClass
                                                            : 400;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    if (lines.hasOs2) {
        tm.tmFirstChar = static_cast<WCHAR>(lines.firstChar);
        tm.tmLastChar = static_cast<WCHAR>(lines.lastChar);
    } else {
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFFFF;
    }
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic != 0 || lines.italic ? 255 : 0;
    tm.tmUnderlined = lf.lfUnderline != 0 ? 255 : 0;
    tm.tmStruckOut = lf.lfStrikeOut != 0 ? 255 : 0;
    // TMPF_FIXED_PITCH (set for a variable-pitch font, as the platform does), TMPF_VECTOR,
    // TMPF_TRUETYPE.
    tm.tmPitchAndFamily = static_cast<BYTE>((lines.fixedPitch ? 0 : 0x01) | 0x02 | 0x04);
    tm.tmCharSet = charSet;
    return tm;
}

} // namespace

long long RequestedHeight(long long lfHeight) {
    return lfHeight == 0 ? kDefaultCellHeight : lfHeight;
}

// A positive height is the cell (win ascent + win descent), a negative one the em. Rule: a cell
// height h gives the largest em whose cell is less than h + 1/2 pixels,
// ppem * cell / upem < h + 1/2.
long long PpemFor(long long height, long long cellUnits, long long upem) {
    const long long ppem = height > 0 ? ((2 * height + 1) * upem - 1) / (2 * cellUnits) : -height;
    return InEmRange(ppem);
}

int Scaled(long long units, const ScaledFace& face) {
    return ScaledBy(units, face.unitScale);
}

// Rule: the cell is usWinAscent + usWinDescent; for a font without OS/2, or whose win ascent and
// descent sum to 0 or less, the ascender and descender as FreeType takes them (hhea's, else OS/2
// typo's, else win's: FaceMetrics); when those too sum to 0 or less, unitsPerEm (all ascent).
FaceRead<TEXTMETRICW> SetSize(ScaledFace& font, const FaceMetrics& lines, const FaceTables& tables,
                              BYTE charSet, const LOGFONTA& lf) {
    if (!Scalable(font)) {
        return Fail(FontFault::NotSized);
    }
    font.upem = lines.upem > 0 ? lines.upem : 1000;

    long long winAscent = lines.ascender;
    long long winDescent = -lines.descender;
    if (lines.hasOs2 && lines.winAscent + lines.winDescent > 0) {
        winAscent = lines.winAscent;
        winDescent = lines.winDescent;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = font.upem;
        winDescent = 0;
    }

    const long long cell = winAscent + winDescent;
    const long long height = RequestedHeight(lf.lfHeight);
    long long ppem = PpemFor(height, cell, font.upem);
    const std::optional<VdmxSize> vdmx = VdmxSizeFor(tables, height, ppem);
    if (vdmx) {
        ppem = vdmx->ppem;
    }
    font.ppem = static_cast<int>(ppem);
    font.gasp = lines.GaspFlags(static_cast<unsigned>(font.ppem));
    if (!SizeFace(font, font.ppem)) {
        return Fail(FontFault::NotSized);
    }
    font.unitScale = UnitScale(ppem, font.upem);
    int internalLeading = 0;
    if (vdmx) {
        font.ascent = vdmx->ascent;
        font.descent = vdmx->descent;
        internalLeading = vdmx->ascent + vdmx->descent - font.ppem;
    } else {
        font.ascent = Scaled(winAscent, font);
        font.descent = Scaled(winDescent, font);
        // Below 0 when the cell is smaller than the em, as the platform reports it.
        internalLeading = Scaled(cell - font.upem, font);
    }
    return MetricsOf(font, lines, internalLeading, charSet, lf);
}

} // namespace standin
