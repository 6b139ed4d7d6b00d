// The drawable glyph of a character: which glyphs it comes to (shaped alone in the horizontal form,
// font_shaping.cpp; in the vertical form, font_vertical.cpp, substituted and turned, or shaped
// first for the Arabic shaper's characters and the two-part vowel signs), rendered
// (font_scaler.cpp), placed in the character cell, and kept in the font's cache. The cases that
// hold each rule are listed in docs/rendering-rules.md.
#include "font/font.h"
#include "font/form/font_shaping.h"
#include "font/form/font_vertical.h"
#include "font/raster/font_scaler.h"

#include <utility>
#include <vector>

namespace standin {
namespace {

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

} // namespace

// Rule: an upright glyph, and each of the glyphs a shaped character comes to, advances by its
// advance as loaded at the size (hinted, FittedAdvance); a turned one by its vertical advance
// (Turned), or without vertical metrics its advance in font units scaled and rounded
// (HorizontalAdvance).
const DrawnGlyph* GlyphFor(RealizedFont& font, char32_t codePoint) {
    if (auto it = font.glyphs.find(codePoint); it != font.glyphs.end()) {
        return &it->second;
    }
    // Rule: the right-to-left format characters U+061C, U+070F, U+200F, U+202B and U+202E draw
    // the glyph of U+0020, in both forms.
    const bool asSpace = codePoint == 0x061C || codePoint == 0x070F || codePoint == 0x200F ||
                         codePoint == 0x202B || codePoint == 0x202E;
    GlyphId glyph = GlyphIndex(font, asSpace ? char32_t{0x20} : codePoint);
    std::vector<GlyphId> shaped;
    if (!font.vertical && glyph != 0 && ShapeAlone(font, codePoint, shaped)) {
        DrawnGlyph whole;
        for (GlyphId part : shaped) {
            CutImage image;
            if (!RenderCut(font, part, nullptr, image)) {
                return nullptr;
            }
            const int advance = FittedAdvance(font, part);
            DrawnGlyph drawn = Upright(font, image, advance);
            drawn.left += whole.advance;
            whole.advance += advance;
            whole.parts.push_back(std::move(drawn));
        }
        return &font.glyphs.emplace(codePoint, std::move(whole)).first->second;
    }
    DrawnGlyph drawn;
    if (font.vertical) {
        switch (DrawVertical(font, *font.vertical, font.gsubWork, codePoint, glyph, drawn)) {
        case VerticalDrawing::Failed:
            return nullptr;
        case VerticalDrawing::Turned:
            return &font.glyphs.emplace(codePoint, std::move(drawn)).first->second;
        case VerticalDrawing::Upright:
            break;
        }
    }
    CutImage image;
    if (!RenderCut(font, glyph, nullptr, image)) {
        return nullptr;
    }
    drawn = Upright(font, image, FittedAdvance(font, glyph));
    return &font.glyphs.emplace(codePoint, std::move(drawn)).first->second;
}

} // namespace standin
