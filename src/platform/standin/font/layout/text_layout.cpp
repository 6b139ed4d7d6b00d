// The layout of a run of text: the glyph of each character and its place on the line.
#include "font/layout/text_layout.h"

#include "font/form/font_vertical.h"
#include "font/form/harfbuzz.h"
#include "font/raster/font_scaler.h"
#include "font/size/font_size.h"

#include <dlfcn.h>
#include <unicode/ubidi.h>
#include <unicode/uvernum.h>

#include <memory>
#include <optional>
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

// The scripts whose words are shaped across their characters in a horizontal run, told by the
// block of a UTF-16 code unit: the letters and marks of the Arabic blocks (not their digits,
// punctuation or presentation forms), Devanagari (and its extended block), Thai (not its
// currency sign).
enum class Shaped { None, Arabic, Devanagari, Thai };

Shaped ShapedScriptOf(char16_t unit) {
    if ((unit >= 0x0610 && unit <= 0x061A) || (unit >= 0x0620 && unit <= 0x065F) ||
        unit == 0x0670 || (unit >= 0x0671 && unit <= 0x06D3) || unit == 0x06D5 ||
        (unit >= 0x06D6 && unit <= 0x06DC) || (unit >= 0x06DF && unit <= 0x06E8) ||
        (unit >= 0x06EA && unit <= 0x06EF) || (unit >= 0x06FA && unit <= 0x06FF) ||
        (unit >= 0x0750 && unit <= 0x077F) || (unit >= 0x08A0 && unit <= 0x08FF)) {
        return Shaped::Arabic;
    }
    if ((unit >= 0x0900 && unit <= 0x097F) || (unit >= 0xA8E0 && unit <= 0xA8FF)) {
        return Shaped::Devanagari;
    }
    if (unit >= 0x0E01 && unit <= 0x0E5B) {
        return Shaped::Thai;
    }
    return Shaped::None;
}

// Whether the font's GSUB lists a shaped script (Devanagari under either of the Indic shapers'
// tags, 'dev2' or 'deva'); false without HarfBuzz.
bool FontHasScript(RealizedFont& font, Shaped script) {
    const HarfBuzzCalls* hb = HarfBuzz();
    hb_face_t* face =
        hb ? FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem)) : nullptr;
    if (face == nullptr) {
        return false;
    }
    const auto has = [&](hb_tag_t tag) {
        unsigned index = 0;
        return hb->findScript(face, HB_OT_TAG_GSUB, tag, &index) != 0;
    };
    switch (script) {
    case Shaped::Arabic:
        return has(HB_TAG('a', 'r', 'a', 'b'));
    case Shaped::Devanagari:
        return has(HB_TAG('d', 'e', 'v', '2')) || has(HB_TAG('d', 'e', 'v', 'a'));
    case Shaped::Thai:
        return has(HB_TAG('t', 'h', 'a', 'i'));
    case Shaped::None:
        break;
    }
    return false;
}

// How the characters of a run are taken: in the order of the bidirectional algorithm or as given,
// and, in the vertical form, whether every glyph is turned or each is drawn as in the horizontal
// form.
struct RunForm {
    bool reordered = false;
    bool allTurned = false;    // vertical: every glyph turned, whatever its character
    bool asHorizontal = false; // vertical: every glyph upright, as the horizontal form draws it
};

// Whether the run is a single character (a surrogate pair included).
bool OneCharacter(const WCHAR* text, int count) {
    int i = 0;
    NextCodePoint(text, count, i);
    return i == count;
}

bool HoldsArabic(const WCHAR* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (ArabicUnit(text[i])) {
            return true;
        }
    }
    return false;
}

// Rule: a horizontal run is drawn in the order of the bidirectional algorithm, unless it holds a
// character of the Arabic script and the font has no Arabic script in its GSUB table: then in the
// order it is given. A vertical run is drawn as given, each character upright or turned by its
// own rule (GlyphFor), unless it is of two or more characters and holds a right-to-left or a
// Thai one: then, in a font with the Arabic script or a run without Arabic, in the order of the
// bidirectional algorithm with every glyph turned (Latin letters and digits too); in a font
// without it, a run holding Arabic is drawn as its horizontal form draws it (in the given order,
// every glyph upright). A character alone keeps its own rule.
RunForm FormOf(RealizedFont& font, const WCHAR* text, int count) {
    RunForm form;
    bool turnsAll = false;
    for (int i = 0; i < count && !turnsAll; ++i) {
        turnsAll = RightToLeftUnit(text[i]) || (text[i] >= 0x0E00 && text[i] <= 0x0E7F);
    }
    const bool arabicWithoutScript =
        HoldsArabic(text, count) && !FontHasScript(font, Shaped::Arabic);
    if (!font.vertical) {
        form.reordered = !arabicWithoutScript;
    } else if (turnsAll && !OneCharacter(text, count)) {
        form.asHorizontal = arabicWithoutScript;
        form.allTurned = !arabicWithoutScript;
        form.reordered = form.allTurned;
    }
    return form;
}

// Whether the font maps every code unit of text[first, last).
bool AllMapped(const RealizedFont& font, const WCHAR* text, int first, int last) {
    for (int k = first; k < last; ++k) {
        if (GlyphIndex(font, text[k]) == 0) {
            return false;
        }
    }
    return true;
}

// The glyphs of a word (logical order) shaped through the font's features by HarfBuzz's shaper
// for its script with its default features, in the order they are drawn (an Arabic word's right
// to left becomes left to right); empty when HarfBuzz cannot shape it. Only the glyphs are taken:
// HarfBuzz's positions (and so the font's GPOS) are not.
std::vector<GlyphId> ShapedWord(RealizedFont& font, const std::vector<hb_codepoint_t>& word,
                                Shaped script) {
    const HarfBuzzCalls* hb = HarfBuzz();
    hb_face_t* face =
        hb ? FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem)) : nullptr;
    if (face == nullptr) {
        return {};
    }
    const HbFont hbFont(hb->fontCreate(face));
    const HbBuffer buffer(hb->bufferCreate());
    hb->bufferAddUtf32(buffer.get(), word.data(), static_cast<int>(word.size()), 0, -1);
    hb->bufferSetScript(buffer.get(), script == Shaped::Arabic       ? HB_SCRIPT_ARABIC
                                      : script == Shaped::Devanagari ? HB_SCRIPT_DEVANAGARI
                                                                     : HB_SCRIPT_THAI);
    hb->bufferSetDirection(buffer.get(),
                           script == Shaped::Arabic ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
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

// The drawable glyph of a glyph of the vertical form turned, after the font's vertical
// substitution; kept under a key of its own.
const DrawnGlyph* TurnedGlyphOf(RealizedFont& font, GlyphId glyph, char32_t codePoint) {
    const char32_t key = 0x40000000u | glyph;
    if (auto it = font.glyphs.find(key); it != font.glyphs.end()) {
        return &it->second;
    }
    if (!font.vertical) {
        return nullptr;
    }
    VerticalGlyph(font, *font.vertical, font.gsubWork, codePoint, glyph);
    DrawnGlyph drawn;
    if (!DrawTurned(font, *font.vertical, glyph, drawn)) {
        return nullptr;
    }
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
    const RunForm form = FormOf(font, text, count);
    const std::vector<WCHAR> visual =
        form.reordered ? VisualOrder(text, count) : std::vector<WCHAR>(text, text + count);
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
    // Rule: in the horizontal form, a word of two or more characters of a shaped script
    // (Arabic letters and marks, Devanagari, Thai) in a font whose GSUB lists that script is
    // shaped by HarfBuzz's shaper for the script with its default features (an Arabic word
    // joined right to left, a Devanagari one with its conjuncts and reordered vowel signs, Thai
    // with its marks' forms), and its glyphs are drawn one after the other at their hinted
    // advances, without positioning; a character alone, a word in a font without its script,
    // and a Devanagari or Thai word with a character the font does not map are drawn as
    // characters alone are (GlyphFor).
    // HarfBuzz is asked only about a horizontal run that holds such a word.
    bool shapes = false;
    for (int i = 0; i + 1 < count && (!font.vertical || form.allTurned) && !shapes; ++i) {
        const Shaped script = ShapedScriptOf(text[i]);
        shapes = script != Shaped::None && ShapedScriptOf(text[i + 1]) == script;
    }
    std::optional<bool> fontHas[4];
    for (int i = 0; i < count;) {
        const Shaped script = shapes ? ShapedScriptOf(text[i]) : Shaped::None;
        int end = i;
        while (script != Shaped::None && end < count && ShapedScriptOf(text[end]) == script) {
            ++end;
        }
        std::optional<bool>& has = fontHas[static_cast<int>(script)];
        if (end - i >= 2 && !has) {
            has = FontHasScript(font, script);
        }
        if (end - i >= 2 && *has && (script == Shaped::Arabic || AllMapped(font, text, i, end))) {
            // An Arabic word lies in the visual order: its letters right to left.
            const bool reversed = script == Shaped::Arabic;
            std::vector<hb_codepoint_t> word;
            for (int k = 0; k < end - i; ++k) {
                word.push_back(text[reversed ? end - 1 - k : i + k]);
            }
            const std::vector<GlyphId> glyphs = ShapedWord(font, word, script);
            if (!glyphs.empty()) {
                for (GlyphId glyph : glyphs) {
                    place(form.allTurned ? TurnedGlyphOf(font, glyph, 0)
                                         : GlyphOfIndex(font, glyph));
                }
                i = end;
                continue;
            }
        }
        const char32_t cp = NextCodePoint(text, count, i);
        place(form.allTurned      ? TurnedGlyphOf(font, GlyphIndex(font, DrawnAs(cp)), cp)
              : form.asHorizontal ? GlyphOfIndex(font, GlyphIndex(font, DrawnAs(cp)))
                                  : GlyphFor(font, cp));
    }
    return laid;
}

} // namespace standin
