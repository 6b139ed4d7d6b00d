// Glyph images: rendering with FreeType, cutting to the character cell, the vertical-writing
// form's substitution and quarter turn, and the per-font cache.
#include "font.h"

#include FT_ADVANCES_H
#include FT_GASP_H
#include FT_OUTLINE_H
#include <unicode/uchar.h>

#include <algorithm>

namespace standin {
namespace {

// A character turns in vertical text when it stands upright there (Vertical_Orientation U or
// Tu); R and Tr characters keep their horizontal drawing unless the font substitutes them.
bool StandsUpright(char32_t codePoint) {
    const int orientation =
        u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_VERTICAL_ORIENTATION);
    return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

// Applies the font's vertical lookups in order; true when any of them substituted the glyph.
bool SubstituteVertical(const RealizedFont& font, FT_UInt& glyph) {
    bool substituted = false;
    unsigned current = glyph;
    for (unsigned lookup : font.verticalLookups) {
        if (SingleSubstitute(font.gsub.get(), lookup, current)) {
            substituted = true;
        }
    }
    glyph = current;
    return substituted;
}

// The glyph's outline top (yMax) in font units; 0 for a glyph without an outline.
long long OutlineTop(FT_Face face, FT_UInt glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return 0;
    }
    FT_BBox box{};
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return box.yMax;
}

// The horizontal glyph image, rows outside -descent <= Y < ascent cut off.
struct CutImage {
    int left = 0;     // column 0 relative to the glyph origin
    int top = 0;      // bitmap_top before the cut: rows above the baseline
    int firstRow = 0; // rows of the uncut image kept: [firstRow, firstRow + rows)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage; // the kept rows only
};

// How a glyph is loaded and rendered at the font's size. The font's gasp table decides per ppem
// whether glyphs are grey (else black and white; grey without a table); its grid-fitting flag is
// not looked at: glyphs are always hinted. NONANTIALIASED_QUALITY takes the grey away whatever
// the table says. Hinting is FreeType's default for the target: the font's own instructions, or
// the autohinter for a font without any.
struct Rendering {
    FT_Int32 load = 0;
    FT_Render_Mode mode = FT_RENDER_MODE_NORMAL;
};

Rendering RenderingFor(const RealizedFont& font) {
    bool grey = !font.mono;
    const FT_Int gasp = FT_Get_Gasp(font.face.get(), static_cast<FT_UInt>(font.ppem));
    if (gasp != FT_GASP_NO_TABLE) {
        grey = grey && (gasp & FT_GASP_DO_GRAY) != 0;
    }
    Rendering rendering;
    rendering.load = FT_LOAD_NO_BITMAP | (grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    rendering.mode = grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    return rendering;
}

bool RenderCut(const RealizedFont& font, FT_UInt glyph, CutImage& out) {
    FT_Face face = font.face.get();
    const Rendering rendering = RenderingFor(font);
    if (FT_Load_Glyph(face, glyph, rendering.load) != 0 ||
        FT_Render_Glyph(face->glyph, rendering.mode) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    const int first = std::max(0, out.top - font.ascent);
    const int last = std::min(rows, out.top + font.descent);
    out.firstRow = first;
    out.width = width;
    out.rows = std::max(0, last - first);
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows),
                        0);
    if (out.rows == 0 || width == 0) {
        return true;
    }
    const bool grey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!grey && !mono) {
        return false;
    }
    const int maxGrey = grey && bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (int r = 0; r < out.rows; ++r) {
        const int sourceRow = first + r;
        const unsigned char* row =
            bitmap.pitch >= 0
                ? bitmap.buffer + static_cast<std::ptrdiff_t>(sourceRow) * bitmap.pitch
                : bitmap.buffer + static_cast<std::ptrdiff_t>(rows - 1 - sourceRow) * -bitmap.pitch;
        for (int c = 0; c < width; ++c) {
            std::uint8_t level = 0;
            if (grey) {
                level = CoverageLevel(static_cast<unsigned>(row[c] * 255 / maxGrey));
            } else {
                level = (row[c >> 3] >> (7 - (c & 7))) & 1 ? kCoverageLevels : 0;
            }
            out.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(c)] = level;
        }
    }
    return true;
}

int HorizontalAdvance(const RealizedFont& font, FT_UInt glyph) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(font.face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0;
    }
    return static_cast<int>(ScaleRound(advance, font.ppem, font.upem));
}

DrawnGlyph Upright(const RealizedFont& font, const CutImage& image, int advance) {
    DrawnGlyph drawn;
    drawn.left = image.left;
    drawn.top = font.ascent - image.top + image.firstRow;
    drawn.width = image.width;
    drawn.rows = image.rows;
    drawn.advance = advance;
    drawn.coverage = image.coverage;
    return drawn;
}

// The cut image turned a quarter turn counter-clockwise. The horizontal pixel in column x (from
// the origin) and row Y (upward from the baseline) lands at
//   X = L + Htop - 1 - Y,  y = ascent + D - 1 - x
// from the cell's top-left corner, where Htop is the cut image's height above the baseline,
// D = round(-sTypoDescender) in pixels and L the vmtx top side bearing in pixels,
// floor(tsb + Htop_uncut - yMax) (all scaled); without vmtx,
// L = round(sTypoAscender - sTypoDescender) - D - Htop.
DrawnGlyph Turned(const RealizedFont& font, FT_UInt glyph, const CutImage& image,
                  int horizontalAdvance) {
    FT_Face face = font.face.get();
    const int htop = image.top - image.firstRow;
    long long leftGap = 0;
    int advance = horizontalAdvance;
    if (font.HasVerticalMetrics()) {
        const std::size_t g = std::min<std::size_t>(glyph, font.vTopBearings.size() - 1);
        const long long tsb = font.vTopBearings[g];
        const long long yMax = OutlineTop(face, glyph);
        leftGap = FloorDiv(tsb * font.ppem + static_cast<long long>(image.top) * font.upem -
                               yMax * font.ppem,
                           font.upem);
        const std::size_t a = std::min<std::size_t>(glyph, font.vAdvances.size() - 1);
        advance = static_cast<int>(ScaleRound(font.vAdvances[a], font.ppem, font.upem));
    } else {
        leftGap = ScaleRound(static_cast<long long>(font.typoAscender) - font.typoDescender,
                             font.ppem, font.upem) -
                  font.verticalDescent - htop;
    }
    DrawnGlyph drawn;
    drawn.width = image.rows;
    drawn.rows = image.width;
    // The kept row r lands in column L + Htop - top + firstRow + r = L + r.
    drawn.left = static_cast<int>(leftGap);
    drawn.top = font.ascent + font.verticalDescent - image.left - image.width;
    drawn.advance = advance;
    drawn.coverage.assign(image.coverage.size(), 0);
    for (int j = 0; j < drawn.rows; ++j) {
        const int column = image.width - 1 - j;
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

const DrawnGlyph* GlyphFor(RealizedFont& font, char32_t codePoint) {
    if (auto it = font.glyphs.find(codePoint); it != font.glyphs.end()) {
        return &it->second;
    }
    FT_UInt glyph = FT_Get_Char_Index(font.face.get(), codePoint);
    bool turn = false;
    if (font.vertical) {
        turn = SubstituteVertical(font, glyph) || StandsUpright(codePoint);
    }
    CutImage image;
    if (!RenderCut(font, glyph, image)) {
        return nullptr;
    }
    const int advance = HorizontalAdvance(font, glyph);
    DrawnGlyph drawn = turn ? Turned(font, glyph, image, advance) : Upright(font, image, advance);
    return &font.glyphs.emplace(codePoint, std::move(drawn)).first->second;
}

} // namespace standin
