// The layout of a run of text: the glyph of each character and its place on the line.
#include "text_layout.h"

#include "font_size.h"

namespace standin {
namespace {

// One code point from UTF-16 at `i`, advancing `i`; an unpaired surrogate stands for itself.
char32_t NextCodePoint(const WCHAR* text, int count, int& i) {
    const char32_t unit = text[i++];
    if (unit >= 0xD800 && unit <= 0xDBFF && i < count) {
        const char32_t low = text[i];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++i;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

} // namespace

PitchFacts PitchOf(const RealizedFont& font) {
    const FaceMetrics& lines = font.faceMetrics;
    PitchFacts pitch;
    pitch.monospaced = lines.fixedPitch || lines.panoseProportion == 9;
    if (lines.hasOs2 && lines.avgCharWidth > 0) {
        pitch.average = Scaled(lines.avgCharWidth, font);
        pitch.doubleWidth = Scaled(2LL * lines.avgCharWidth, font);
    }
    return pitch;
}

// Rule: in a monospaced font (post isFixedPitch, or panose proportion 9) a glyph whose advance is
// in whole pixels that of twice the average width (xAvgCharWidth) advances by exactly twice the
// average width in pixels, so that a full-width character is as wide as two half-width ones. Any
// other glyph advances by its own advance.
int RunAdvance(int advance, const PitchFacts& pitch) {
    if (pitch.monospaced && pitch.average > 0 && advance == pitch.doubleWidth) {
        return 2 * pitch.average;
    }
    return advance;
}

std::vector<LaidCharacter> LayOutRun(RealizedFont& font, const WCHAR* text, int count) {
    const PitchFacts pitch = PitchOf(font);
    std::vector<LaidCharacter> laid;
    long long pen = 0;
    for (int i = 0; i < count;) {
        const DrawnGlyph* glyph = GlyphFor(font, NextCodePoint(text, count, i));
        if (glyph == nullptr) {
            continue;
        }
        const int advance = RunAdvance(glyph->advance, pitch);
        laid.push_back(LaidCharacter{glyph, pen, advance});
        pen += advance;
    }
    return laid;
}

} // namespace standin
