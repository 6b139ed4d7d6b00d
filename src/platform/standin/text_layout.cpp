// The layout of a run of text: the glyph of each character and its place on the line.
#include "text_layout.h"

#include "font_size.h"
#include "harfbuzz.h"

#include <dlfcn.h>
#include <unicode/ubidi.h>
#include <unicode/uvernum.h>

#include <memory>
#include <string>

namespace standin {
namespace {

// ICU's bidirectional algorithm, loaded when a run first holds a right-to-left character (as
// HarfBuzz is, harfbuzz.cpp): the check and most runs never pay for loading the library. Its
// entry points carry the major version of the headers the stand-in was built with.
struct BidiCalls {
    decltype(&ubidi_open) open;
    decltype(&ubidi_close) close;
    decltype(&ubidi_setPara) setPara;
    decltype(&ubidi_writeReordered) writeReordered;
};

template <class F> bool Resolve(void* library, const char* name, F& out) {
    const std::string versioned = std::string(name) + "_" + std::to_string(U_ICU_VERSION_MAJOR_NUM);
    out = reinterpret_cast<F>(dlsym(library, versioned.c_str()));
    return out != nullptr;
}

std::unique_ptr<const BidiCalls> LoadBidi() {
    const std::string name = "libicuuc.so." + std::to_string(U_ICU_VERSION_MAJOR_NUM);
    // Never closed, as HarfBuzz is not.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto calls = std::make_unique<BidiCalls>();
    if (!Resolve(library, "ubidi_open", calls->open) ||
        !Resolve(library, "ubidi_close", calls->close) ||
        !Resolve(library, "ubidi_setPara", calls->setPara) ||
        !Resolve(library, "ubidi_writeReordered", calls->writeReordered)) {
        return nullptr;
    }
    return calls;
}

const BidiCalls* Bidi() {
    static const std::unique_ptr<const BidiCalls> calls = LoadBidi();
    return calls.get();
}

// Whether a UTF-16 code unit starts a character of a right-to-left script or is a right-to-left
// mark or control: Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic and their
// presentation forms; the planes beyond the first are told by their high surrogates (U+10800 to
// U+10FFF and U+1E800 to U+1EFFF).
bool RightToLeftUnit(char16_t unit) {
    return (unit >= 0x0590 && unit <= 0x08FF) || (unit >= 0xFB1D && unit <= 0xFDFF) ||
           (unit >= 0xFE70 && unit <= 0xFEFE) || unit == 0x200F || unit == 0x202B ||
           unit == 0x202E || unit == 0x2067 || unit == 0xD802 || unit == 0xD803 || unit == 0xD83A ||
           unit == 0xD83B;
}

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

// Whether a UTF-16 code unit is a character of the Arabic script (its letters, signs, digits and
// presentation forms).
bool ArabicUnit(char16_t unit) {
    return (unit >= 0x0600 && unit <= 0x06FF) || (unit >= 0x0750 && unit <= 0x077F) ||
           (unit >= 0x0870 && unit <= 0x08FF) || (unit >= 0xFB50 && unit <= 0xFDFF) ||
           (unit >= 0xFE70 && unit <= 0xFEFE);
}

// Whether the font's GSUB table has the Arabic script ('arab'); false without HarfBuzz.
bool HasArabicScript(RealizedFont& font) {
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    hb_face_t* face = FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem));
    unsigned index = 0;
    return face != nullptr &&
           hb->findScript(face, HB_OT_TAG_GSUB, HB_TAG('a', 'r', 'a', 'b'), &index) != 0;
}

// Rule: a horizontal run is drawn in the order of the bidirectional algorithm, unless it holds a
// character of the Arabic script and the font has no Arabic script in its GSUB table: then, as a
// vertical run, in the order it is given.
bool Reordered(RealizedFont& font, const WCHAR* text, int count) {
    if (font.vertical) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (ArabicUnit(text[i])) {
            return HasArabicScript(font);
        }
    }
    return true;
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

std::vector<WCHAR> VisualOrder(const WCHAR* text, int count) {
    std::vector<WCHAR> visual(text, text + count);
    bool rightToLeft = false;
    for (int i = 0; i < count && !rightToLeft; ++i) {
        rightToLeft = RightToLeftUnit(text[i]);
    }
    const BidiCalls* bidi = rightToLeft ? Bidi() : nullptr;
    if (bidi == nullptr) {
        return visual;
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* para = bidi->open();
    if (para == nullptr) {
        return visual;
    }
    // Rule: the paragraph is left to right whatever its first strong character, and a character
    // of a right-to-left level is drawn as its mirror image when it has one ("(" as ")").
    bidi->setPara(para, reinterpret_cast<const UChar*>(text), count, UBIDI_LTR, nullptr, &status);
    if (U_SUCCESS(status)) {
        std::vector<WCHAR> out(static_cast<std::size_t>(count) + 1);
        const int32_t length = bidi->writeReordered(para, reinterpret_cast<UChar*>(out.data()),
                                                    count + 1, UBIDI_DO_MIRRORING, &status);
        if (U_SUCCESS(status) && length == count) {
            out.resize(static_cast<std::size_t>(length));
            visual = std::move(out);
        }
    }
    bidi->close(para);
    return visual;
}

std::vector<LaidCharacter> LayOutRun(RealizedFont& font, const WCHAR* text, int count) {
    const std::vector<WCHAR> visual = Reordered(font, text, count)
                                          ? VisualOrder(text, count)
                                          : std::vector<WCHAR>(text, text + count);
    text = visual.data();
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
