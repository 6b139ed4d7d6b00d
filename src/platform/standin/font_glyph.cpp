// The drawable glyph of a character: which glyphs it comes to (shaped alone in the horizontal form,
// font_shaping.cpp; substituted and turned in the vertical form, font_vertical.cpp, where only the
// Arabic shaper's characters and the two-part vowel signs are shaped), rendered
// (font_scaler.cpp), placed in the character cell, and kept in the font's cache. The cases that
// hold each rule are listed in docs/rendering-rules.md.
#include "font_scaler.h"
#include "font_shaping.h"
#include "font_vertical.h"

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

// Rule: the right-to-left format characters U+061C, U+070F, U+200F, U+202B and U+202E draw the
// glyph of U+0020, in both forms.
char32_t DrawnAs(char32_t codePoint) {
    const bool asSpace = codePoint == 0x061C || codePoint == 0x070F || codePoint == 0x200F ||
                         codePoint == 0x202B || codePoint == 0x202E;
    return asSpace ? char32_t{0x20} : codePoint;
}

// Rule: an upright glyph, and each of the glyphs a shaped character comes to, advances by its
// advance as loaded at the size (hinted, FittedAdvance); a turned one by its vertical advance
// (Turned), or without vertical metrics its advance in font units scaled and rounded
// (HorizontalAdvance).
const DrawnGlyph* GlyphFor(RealizedFont& font, char32_t codePoint) {
    if (auto it = font.glyphs.find(codePoint); it != font.glyphs.end()) {
        return &it->second;
    }
    FT_UInt glyph = GlyphIndex(font, DrawnAs(codePoint));
    std::vector<FT_UInt> shaped;
    if (!font.vertical && glyph != 0 && ShapeAlone(font, codePoint, shaped)) {
        DrawnGlyph whole;
        for (FT_UInt part : shaped) {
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
    bool turn = false;
    if (font.vertical) {
        // Rule: in the vertical form a character the table marks apart (the Sinhala two-part
        // vowel signs) is drawn as the glyphs the horizontal form draws, each turned as a
        // character of its own, the next one a vertical advance of the one before further right.
        const LoneShaping* entry = glyph != 0 ? LoneShapingOf(codePoint) : nullptr;
        if (entry != nullptr && entry->apart && ShapeAlone(font, codePoint, shaped)) {
            DrawnGlyph whole;
            for (FT_UInt part : shaped) {
                const VerticalLayout layout = VerticalLayoutOf(font, part);
                CutImage image;
                if (!RenderCut(font, part, &layout, image)) {
                    return nullptr;
                }
                DrawnGlyph drawn = Turned(font, part, layout, image, HorizontalAdvance(font, part));
                drawn.left += whole.advance;
                whole.advance += drawn.advance;
                whole.parts.push_back(std::move(drawn));
            }
            return &font.glyphs.emplace(codePoint, std::move(whole)).first->second;
        }
        // Rule: in the vertical form a character the Arabic shaper shapes (in a font with its
        // features for the character's script) is drawn as the horizontal form shapes it, a
        // single glyph, turned whatever its class; the vertical feature is not looked up.
        bool arabic = false;
        if (entry != nullptr && entry->withFina[0] != '\0' &&
            ShapeAlone(font, codePoint, shaped, &arabic) && arabic && shaped.size() == 1) {
            glyph = shaped.front();
        }
        turn = arabic || VerticalGlyph(font, codePoint, glyph);
    }
    const VerticalLayout layout = turn ? VerticalLayoutOf(font, glyph) : VerticalLayout{};
    CutImage image;
    if (!RenderCut(font, glyph, turn ? &layout : nullptr, image)) {
        return nullptr;
    }
    DrawnGlyph drawn = turn ? Turned(font, glyph, layout, image, HorizontalAdvance(font, glyph))
                            : Upright(font, image, FittedAdvance(font, glyph));
    return &font.glyphs.emplace(codePoint, std::move(drawn)).first->second;
}

} // namespace standin
