// A character drawn alone in the horizontal form goes through some of the font's substitution
// features, as the reference applies them: which features, and which characters are drawn as
// their canonical decomposition, is a table measured over the first plane
// (generator/lone_shaping.txt, docs/rendering-rules.md).
// Rule: a character is shaped when the font has, under the character's script (or the script its
// entry names), one of the features its table entry lists; it is then decomposed when the entry
// says so (each part then goes through the features of its own entry), and goes through exactly the
// listed features, with no other normalisation, reordering or positioning: the glyphs are drawn
// one after the other at their advances as loaded at the size (font_scaler.cpp FittedAdvance). The
// characters of the Arabic shaper follow a rule of their own (ShapeAlone).
#include "font/form/font_shaping.h"

#include "font/form/font_budget.h"
#include "font/raster/font_scaler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "lone_shaping.h"

namespace standin {
namespace {

// Every feature HarfBuzz applies by default in one shaper or another: each is switched off unless
// the character's entry lists it, so that only the measured features apply.
constexpr std::array<hb_tag_t, 47> kDefaultFeatures = {
    HB_TAG('a', 'b', 'v', 'f'), HB_TAG('a', 'b', 'v', 'm'), HB_TAG('a', 'b', 'v', 's'),
    HB_TAG('a', 'k', 'h', 'n'), HB_TAG('b', 'l', 'w', 'f'), HB_TAG('b', 'l', 'w', 'm'),
    HB_TAG('b', 'l', 'w', 's'), HB_TAG('c', 'a', 'l', 't'), HB_TAG('c', 'c', 'm', 'p'),
    HB_TAG('c', 'j', 'c', 't'), HB_TAG('c', 'l', 'i', 'g'), HB_TAG('c', 's', 'w', 'h'),
    HB_TAG('c', 'u', 'r', 's'), HB_TAG('d', 'i', 's', 't'), HB_TAG('d', 'l', 'i', 'g'),
    HB_TAG('f', 'i', 'n', '2'), HB_TAG('f', 'i', 'n', '3'), HB_TAG('f', 'i', 'n', 'a'),
    HB_TAG('h', 'a', 'l', 'f'), HB_TAG('h', 'a', 'l', 'n'), HB_TAG('i', 'n', 'i', 't'),
    HB_TAG('i', 's', 'o', 'l'), HB_TAG('k', 'e', 'r', 'n'), HB_TAG('l', 'i', 'g', 'a'),
    HB_TAG('l', 'j', 'm', 'o'), HB_TAG('l', 'o', 'c', 'l'), HB_TAG('l', 't', 'r', 'a'),
    HB_TAG('l', 't', 'r', 'm'), HB_TAG('m', 'a', 'r', 'k'), HB_TAG('m', 'e', 'd', '2'),
    HB_TAG('m', 'e', 'd', 'i'), HB_TAG('m', 'k', 'm', 'k'), HB_TAG('m', 's', 'e', 't'),
    HB_TAG('n', 'u', 'k', 't'), HB_TAG('p', 'r', 'e', 'f'), HB_TAG('p', 'r', 'e', 's'),
    HB_TAG('p', 's', 't', 'f'), HB_TAG('p', 's', 't', 's'), HB_TAG('r', 'c', 'l', 't'),
    HB_TAG('r', 'k', 'r', 'f'), HB_TAG('r', 'l', 'i', 'g'), HB_TAG('r', 'p', 'h', 'f'),
    HB_TAG('r', 't', 'l', 'a'), HB_TAG('r', 't', 'l', 'm'), HB_TAG('s', 't', 'c', 'h'),
    HB_TAG('t', 'j', 'm', 'o'), HB_TAG('v', 'a', 't', 'u')};

std::vector<hb_tag_t> Tags(std::string_view features) {
    std::vector<hb_tag_t> tags;
    for (std::size_t at = 0; at + 4 <= features.size(); at += 5) {
        tags.push_back(HB_TAG(features[at], features[at + 1], features[at + 2], features[at + 3]));
    }
    return tags;
}

// HarfBuzz's normalisation composes and decomposes; a character drawn alone is decomposed only
// by the table, so both are switched off.
hb_bool_t NoCompose(hb_unicode_funcs_t*, hb_codepoint_t, hb_codepoint_t, hb_codepoint_t*, void*) {
    return false;
}
hb_bool_t NoDecompose(hb_unicode_funcs_t*, hb_codepoint_t, hb_codepoint_t*, hb_codepoint_t*,
                      void*) {
    return false;
}

// The full canonical decomposition of `c` (each part decomposed again, in order); `c` alone when
// it has none.
std::vector<hb_codepoint_t> CanonicalDecomposition(const HarfBuzzCalls& hb, hb_codepoint_t c) {
    hb_unicode_funcs_t* unicode = hb.unicodeFuncsGetDefault();
    std::vector<hb_codepoint_t> parts{c};
    for (std::size_t i = 0; i < parts.size();) {
        hb_codepoint_t a = 0;
        hb_codepoint_t b = 0;
        if (hb.unicodeDecompose(unicode, parts[i], &a, &b)) {
            parts[i] = a;
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, b);
        } else {
            ++i;
        }
    }
    return parts;
}

// The script of the font's GSUB table a character's features are looked up in: the one its entry
// names, else for a character of no script of its own the first of the scripts it is used with
// that the font has, else the character's own (its newer tag first); `script` becomes the
// script chosen. False when the font has none of them.
// Rule: there is no fallback to the default script (DFLT).
bool ChosenScript(const HarfBuzzCalls& hb, hb_face_t* face, const LoneShaping& entry,
                  hb_script_t& script, hb_tag_t& tag, unsigned& index) {
    const auto find = [&](const hb_tag_t* tags, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (hb.findScript(face, HB_OT_TAG_GSUB, tags[i], &index)) {
                tag = tags[i];
                return true;
            }
        }
        return false;
    };
    const auto findFor = [&](hb_script_t candidate) {
        hb_tag_t tags[3] = {};
        unsigned count = 3;
        unsigned languages = 0;
        hb.tagsFromScript(candidate, nullptr, &count, tags, &languages, nullptr);
        return find(tags, count);
    };
    if (entry.script[0] != '\0') {
        const hb_tag_t named =
            HB_TAG(entry.script[0], entry.script[1], entry.script[2], entry.script[3]);
        return find(&named, 1);
    }
    const std::string_view scripts = entry.scripts;
    for (std::size_t at = 0; at + 4 <= scripts.size(); at += 5) {
        const hb_script_t candidate = hb.scriptFromString(scripts.data() + at, 4);
        if (findFor(candidate)) {
            script = candidate;
            return true;
        }
    }
    return scripts.empty() && findFor(script);
}

// The glyphs of `text` (in logical order) through HarfBuzz's default shaper with only the
// features `applied` gives each character, looked up in script `scriptTag`.
std::vector<GlyphId> Shaped(const HarfBuzzCalls& hb, hb_face_t* face,
                            const std::vector<hb_codepoint_t>& text,
                            const std::vector<std::vector<hb_tag_t>>& applied, hb_tag_t scriptTag) {
    static hb_unicode_funcs_t* const plain = [&] {
        hb_unicode_funcs_t* funcs = hb.unicodeFuncsCreate(hb.unicodeFuncsGetDefault());
        hb.unicodeFuncsSetCompose(funcs, NoCompose, nullptr, nullptr);
        hb.unicodeFuncsSetDecompose(funcs, NoDecompose, nullptr, nullptr);
        return funcs;
    }();
    // Only the features `applied` gives each character apply to it; every other is off.
    std::vector<hb_feature_t> features;
    for (hb_tag_t tag : kDefaultFeatures) {
        features.push_back(hb_feature_t{tag, 0, 0, static_cast<unsigned>(-1)});
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        for (hb_tag_t tag : applied[i]) {
            features.push_back(
                hb_feature_t{tag, 1, static_cast<unsigned>(i), static_cast<unsigned>(i + 1)});
        }
    }

    const HbFont hbFont(hb.fontCreate(face));
    const HbBuffer buffer(hb.bufferCreate());
    hb.bufferSetUnicodeFuncs(buffer.get(), plain);
    hb.bufferAddUtf32(buffer.get(), text.data(), static_cast<int>(text.size()), 0, -1);
    // Cluster i stays the text's character i (marks are not merged into their base's cluster),
    // which the feature ranges above count in.
    hb.bufferSetClusterLevel(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
    // HarfBuzz's default shaper, left to right, with the chosen OpenType script named through the
    // language, so that no script-specific reordering, decomposition or joining applies.
    hb.bufferSetScript(buffer.get(), HB_SCRIPT_COMMON);
    hb.bufferSetDirection(buffer.get(), HB_DIRECTION_LTR);
    char language[24];
    std::snprintf(language, sizeof language, "x-hbsc-%08x", static_cast<unsigned>(scriptTag));
    hb.bufferSetLanguage(buffer.get(), hb.languageFromString(language, -1));
    hb.bufferSetFlags(buffer.get(),
                      static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT |
                                                     HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE));
    hb.shape(hbFont.get(), buffer.get(), features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb.bufferGetGlyphInfos(buffer.get(), &count);
    std::vector<GlyphId> glyphs;
    for (unsigned i = 0; i < count; ++i) {
        glyphs.push_back(infos[i].codepoint);
    }
    return glyphs;
}

} // namespace

const LoneShaping* LoneShapingOf(char32_t codePoint) {
    const auto* end = std::end(kLoneShaping);
    const auto* it =
        std::upper_bound(std::begin(kLoneShaping), end, codePoint,
                         [](char32_t c, const LoneShaping& range) { return c < range.first; });
    if (it == std::begin(kLoneShaping) || codePoint > (it - 1)->last) {
        return nullptr;
    }
    return it - 1;
}

char32_t IsolatedFormOf(char32_t letter) {
    const auto* end = std::end(kIsolatedForms);
    const auto* it =
        std::lower_bound(std::begin(kIsolatedForms), end, letter,
                         [](const IsolatedForm& form, char32_t c) { return form.letter < c; });
    return it != end && it->letter == letter ? it->form : 0;
}

bool ShapeAlone(FormFace& font, char32_t codePoint, std::vector<GlyphId>& glyphs, bool* arabic) {
    const LoneShaping* entry = LoneShapingOf(codePoint);
    if (entry == nullptr) {
        return false;
    }
    // Without HarfBuzz every character is drawn as its own glyph, unshaped.
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    // Rule: a character the table marks apart (the Sinhala two-part vowel signs) is drawn as the
    // first character of its canonical decomposition followed by its own glyph, in any font;
    // where the font has the first character's features for its script, both go through them.
    hb_codepoint_t first = codePoint;
    if (entry->apart) {
        first = CanonicalDecomposition(*hb, codePoint).front();
        if (first == codePoint) {
            return false;
        }
    }
    const auto apart = [&] {
        glyphs = {GlyphIndex(font, first), GlyphIndex(font, codePoint)};
        return true;
    };
    hb_face_t* face = FaceOver(font.hbFace, font.tables, static_cast<unsigned>(font.upem));
    const HbBlob gsub(hb->faceReferenceTable(face, HB_OT_TAG_GSUB));
    unsigned gsubLength = 0;
    if (hb->blobGetData(gsub.get(), &gsubLength) == nullptr || gsubLength == 0) {
        ThrowIfStarved(font.hbFace);
        // A font without a GSUB table draws every character as its own glyph.
        return entry->apart && apart();
    }
    hb_unicode_funcs_t* unicode = hb->unicodeFuncsGetDefault();
    hb_script_t script = hb->unicodeScript(unicode, codePoint);
    hb_tag_t scriptTag = 0;
    unsigned scriptIndex = 0;
    if (!ChosenScript(*hb, face, *entry, script, scriptTag, scriptIndex)) {
        ThrowIfStarved(font.hbFace);
        return entry->apart && apart();
    }
    const auto has = [&](hb_tag_t feature) {
        unsigned featureIndex = 0;
        return hb->findFeature(face, HB_OT_TAG_GSUB, scriptIndex,
                               HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, feature, &featureIndex) != 0;
    };

    // The text shaped and the features each of its characters goes through.
    std::vector<hb_codepoint_t> text{codePoint};
    std::vector<std::vector<hb_tag_t>> applied{Tags(entry->features)};
    if (entry->withFina[0] != '\0') {
        // Rule: the characters of the Arabic shaper are shaped only in a font with `init`,
        // `medi`, `fina` or `rlig` for their script; then a lone one goes through `rlig` and the
        // features measured with a `fina` beside them (`isol`, `calt`, ... by character), and a
        // letter whose isolated presentation form the font maps goes through `ccmp` alone, and
        // the first glyph that comes to is replaced by the form's.
        const hb_tag_t triggers[] = {HB_TAG('i', 'n', 'i', 't'), HB_TAG('m', 'e', 'd', 'i'),
                                     HB_TAG('f', 'i', 'n', 'a'), HB_TAG('r', 'l', 'i', 'g')};
        if (std::none_of(std::begin(triggers), std::end(triggers), has)) {
            return false;
        }
        if (arabic != nullptr) {
            *arabic = true;
        }
        applied[0] = Tags(entry->withFina);
        applied[0].push_back(HB_TAG('r', 'l', 'i', 'g'));
        const hb_tag_t ccmp = HB_TAG('c', 'c', 'm', 'p');
        const char32_t isolated = IsolatedFormOf(codePoint);
        std::erase(applied[0], ccmp);
        const GlyphId isolatedGlyph = isolated != 0 ? GlyphIndex(font, isolated) : GlyphId{0};
        if (isolatedGlyph == 0) {
            applied[0].push_back(ccmp);
        } else if (std::vector<GlyphId> composed = Shaped(*hb, face, text, {{ccmp}}, scriptTag);
                   composed.size() == 1) {
            text[0] = isolated;
        } else if (ThrowIfStarved(font.hbFace); composed.size() > kMaxGlyphsPerCharacter) {
            return false;
        } else {
            // `ccmp` made more than one glyph: the first becomes the form's, and no other
            // feature applies (measured on one font only).
            composed[0] = isolatedGlyph;
            glyphs.assign(composed.rbegin(), composed.rend());
            return true;
        }
    } else if (entry->apart) {
        const LoneShaping* firstEntry = LoneShapingOf(first);
        const std::vector<hb_tag_t> firsts = firstEntry != nullptr && !firstEntry->apart
                                                 ? Tags(firstEntry->features)
                                                 : std::vector<hb_tag_t>{};
        if (std::none_of(firsts.begin(), firsts.end(), has)) {
            return apart();
        }
        text = {first, codePoint};
        applied = {firsts, firsts};
    } else {
        if (std::none_of(applied[0].begin(), applied[0].end(), has)) {
            return false;
        }
        if (entry->decomposed) {
            text = CanonicalDecomposition(*hb, codePoint);
            // Each part goes through the features of its own entry; the initial form is the
            // first part's only.
            applied.assign(text.size(), {});
            for (std::size_t i = 0; i < text.size(); ++i) {
                const LoneShaping* own = LoneShapingOf(text[i]);
                if (own == nullptr || own->apart) {
                    continue;
                }
                for (hb_tag_t tag : Tags(own->features)) {
                    if (tag != HB_TAG('i', 'n', 'i', 't') || i == 0) {
                        applied[i].push_back(tag);
                    }
                }
            }
        }
    }
    glyphs = Shaped(*hb, face, text, applied, scriptTag);
    ThrowIfStarved(font.hbFace);
    // Rule: a character that comes to more glyphs than its budget is drawn as its own glyph
    // (font_budget.h).
    if (glyphs.size() > kMaxGlyphsPerCharacter) {
        glyphs.clear();
        return false;
    }
    // A right-to-left script's glyphs are drawn in visual order, the last first.
    if (hb->scriptHorizontalDirection(script) == HB_DIRECTION_RTL) {
        std::reverse(glyphs.begin(), glyphs.end());
    }
    const GlyphId own = GlyphIndex(font, codePoint);
    return !(glyphs.size() == 1 && glyphs[0] == own);
}

} // namespace standin
