// The layout of a run of text: the glyph of each character and its place on the line.
#include "font/layout/text_layout.h"

#include "font/form/harfbuzz.h"
#include "font/raster/font_scaler.h"
#include "font/size/font_size.h"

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

// Whether a UTF-16 code unit is an Arabic letter or mark that joins or goes with its neighbours:
// the letters and marks of the Arabic blocks (not their digits, punctuation or presentation
// forms).
bool ArabicJoiningUnit(char16_t unit) {
    return (unit >= 0x0610 && unit <= 0x061A) || (unit >= 0x0620 && unit <= 0x065F) ||
           unit == 0x0670 || (unit >= 0x0671 && unit <= 0x06D3) || unit == 0x06D5 ||
           (unit >= 0x06D6 && unit <= 0x06DC) || (unit >= 0x06DF && unit <= 0x06E8) ||
           (unit >= 0x06EA && unit <= 0x06EF) || (unit >= 0x06FA && unit <= 0x06FF) ||
           (unit >= 0x0750 && unit <= 0x077F) || (unit >= 0x08A0 && unit <= 0x08FF);
}

struct HbFontOwner {
    void operator()(hb_font_t* font) const { HarfBuzz()->fontDestroy(font); }
};
struct HbBufferOwner {
    void operator()(hb_buffer_t* buffer) const { HarfBuzz()->bufferDestroy(buffer); }
};

// The glyphs of an Arabic word (logical order) joined through the font's features by HarfBuzz's
// Arabic shaper with its default features, in the order they are drawn (right to left becomes
// left to right); empty when HarfBuzz cannot shape it.
std::vector<GlyphId> JoinedArabic(RealizedFont& font, const std::vector<hb_codepoint_t>& word) {
    const HarfBuzzCalls* hb = HarfBuzz();
    hb_face_t* face =
        hb ? FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem)) : nullptr;
    if (face == nullptr) {
        return {};
    }
    const std::unique_ptr<hb_font_t, HbFontOwner> hbFont(hb->fontCreate(face));
    const std::unique_ptr<hb_buffer_t, HbBufferOwner> buffer(hb->bufferCreate());
    hb->bufferAddUtf32(buffer.get(), word.data(), static_cast<int>(word.size()), 0, -1);
    hb->bufferSetScript(buffer.get(), HB_SCRIPT_ARABIC);
    hb->bufferSetDirection(buffer.get(), HB_DIRECTION_RTL);
    hb->bufferSetFlags(buffer.get(),
                       static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT |
                                                      HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE));
    hb->shape(hbFont.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb->bufferGetGlyphInfos(buffer.get(), &count);
    std::vector<GlyphId> glyphs;
    for (unsigned i = 0; i < count; ++i) {
        glyphs.push_back(infos[i].codepoint);
    }
    return glyphs;
}

// The drawable glyph of a glyph index (not of a character), kept with the font's glyphs under a
// key past the last code point; null when FreeType cannot load or render it.
const DrawnGlyph* GlyphOfIndex(RealizedFont& font, GlyphId index) {
    const char32_t key = 0x80000000u | index;
    if (auto it = font.glyphs.find(key); it != font.glyphs.end()) {
        return &it->second;
    }
    CutImage image;
    if (!RenderCut(font, index, nullptr, image)) {
        return nullptr;
    }
    DrawnGlyph drawn;
    drawn.left = image.left;
    drawn.top = font.ascent - image.top + image.firstRow;
    drawn.width = image.width;
    drawn.rows = image.rows;
    drawn.advance = FittedAdvance(font, index);
    drawn.coverage = std::move(image.coverage);
    return &font.glyphs.emplace(key, std::move(drawn)).first->second;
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
    // Closed however this ends: an allocation below may throw.
    const auto close = [bidi](UBiDi* opened) { bidi->close(opened); };
    const std::unique_ptr<UBiDi, decltype(close)> held(bidi->open(), close);
    UBiDi* para = held.get();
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
    const auto place = [&](const DrawnGlyph* glyph) {
        if (glyph == nullptr) {
            return;
        }
        const int advance = RunAdvance(glyph->advance, pitch);
        laid.push_back(LaidCharacter{glyph, pen, advance});
        pen += advance;
    };
    // Rule: in the horizontal form of a font with an Arabic script in its GSUB table, a word of
    // two or more Arabic letters and marks is joined (HarfBuzz's Arabic shaper, its default
    // features) and its glyphs are drawn one after the other at their hinted advances, without
    // positioning; a letter alone is drawn as a character alone is (GlyphFor).
    // HarfBuzz is asked only about a run that holds Arabic.
    bool joins = false;
    for (int i = 0; i < count && !font.vertical && !joins; ++i) {
        joins = ArabicJoiningUnit(text[i]);
    }
    joins = joins && HasArabicScript(font);
    for (int i = 0; i < count;) {
        int end = i;
        while (joins && end < count && ArabicJoiningUnit(text[end])) {
            ++end;
        }
        if (end - i >= 2) {
            // The word lies in the visual order: its letters right to left.
            std::vector<hb_codepoint_t> word;
            for (int k = end - 1; k >= i; --k) {
                word.push_back(text[k]);
            }
            const std::vector<GlyphId> glyphs = JoinedArabic(font, word);
            if (!glyphs.empty()) {
                for (GlyphId glyph : glyphs) {
                    place(GlyphOfIndex(font, glyph));
                }
                i = end;
                continue;
            }
        }
        place(GlyphFor(font, NextCodePoint(text, count, i)));
    }
    return laid;
}

} // namespace standin
