// Single substitutions read straight from a GSUB table. HarfBuzz finds the script, feature and
// lookup indices, but its calls do not give what the drawing needs here: the subtable's raw
// output (a format-1 delta added without wrapping at 16 bits, an output past the font's glyphs
// kept as it is; GlyphFor decides what such an output draws), and the lookup's type. So the
// lookup's subtables (type 1) are read here through the checked big-endian view, so every
// offset is checked against the table's size.
// Rule: an extension lookup (type 7) substitutes nothing, whatever it wraps
// (docs/rendering-rules.md).
// Every lookup applied, subtable visited and coverage entry compared is paid for from the
// character's budget (font_budget.h); the search stops, substituting nothing, when it runs out.
#include "font.h"

#include "sfnt_reader.h"

namespace standin {
namespace {

// The glyph's index in a coverage table; false when it is not covered.
bool CoverageIndex(const sfnt::BigEndian& r, std::size_t coverage, std::uint32_t glyph,
                   unsigned& index, WorkBudget& budget) {
    unsigned format = 0;
    unsigned count = 0;
    if (!r.U16(coverage, format) || !r.U16(coverage + 2, count)) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (!budget.Spend(1)) {
            return false;
        }
        if (format == 1) {
            unsigned g = 0;
            if (!r.U16(coverage + 4 + 2 * std::size_t{i}, g)) {
                return false;
            }
            if (g == glyph) {
                index = i;
                return true;
            }
        } else if (format == 2) {
            const std::size_t record = coverage + 4 + 6 * std::size_t{i};
            unsigned start = 0;
            unsigned end = 0;
            unsigned startIndex = 0;
            if (!r.U16(record, start) || !r.U16(record + 2, end) ||
                !r.U16(record + 4, startIndex)) {
                return false;
            }
            if (glyph >= start && glyph <= end) {
                index = startIndex + (glyph - start);
                return true;
            }
        } else {
            return false;
        }
    }
    return false;
}

// A single-substitution subtable at `at`; true (and `glyph` replaced) when it covers the glyph.
// A format-1 delta is added as an unsigned 16-bit value without wrapping, so that a negative
// delta gives an output past every glyph.
bool ApplySingle(const sfnt::BigEndian& r, std::size_t at, std::uint32_t& glyph,
                 WorkBudget& budget) {
    unsigned format = 0;
    unsigned coverage = 0;
    unsigned index = 0;
    if (!r.U16(at, format) || !r.U16(at + 2, coverage) ||
        !CoverageIndex(r, at + coverage, glyph, index, budget)) {
        return false;
    }
    unsigned value = 0;
    if (format == 1) {
        if (!r.U16(at + 4, value)) {
            return false;
        }
        glyph += value;
        return true;
    }
    unsigned count = 0;
    if (format != 2 || !r.U16(at + 4, count) || index >= count ||
        !r.U16(at + 6 + 2 * std::size_t{index}, value)) {
        return false;
    }
    glyph = value;
    return true;
}

} // namespace

bool SingleSubstitute(hb_blob_t* gsub, unsigned lookupIndex, std::uint32_t& glyph,
                      WorkBudget& budget) {
    if (!budget.Spend(1)) {
        return false;
    }
    unsigned int length = 0;
    const char* bytes = gsub != nullptr ? HarfBuzz()->blobGetData(gsub, &length) : nullptr;
    if (bytes == nullptr) {
        return false;
    }
    const sfnt::BigEndian r(reinterpret_cast<const std::uint8_t*>(bytes), length);
    unsigned lookupList = 0;
    unsigned lookupCount = 0;
    unsigned lookupOffset = 0;
    if (!r.U16(8, lookupList) || !r.U16(lookupList, lookupCount) || lookupIndex >= lookupCount ||
        !r.U16(lookupList + 2 + 2 * std::size_t{lookupIndex}, lookupOffset)) {
        return false;
    }
    const std::size_t lookup = std::size_t{lookupList} + lookupOffset;
    unsigned type = 0;
    unsigned subtables = 0;
    if (!r.U16(lookup, type) || type != 1 || !r.U16(lookup + 4, subtables)) {
        return false;
    }
    for (unsigned i = 0; i < subtables; ++i) {
        unsigned offset = 0;
        if (!budget.Spend(1)) {
            return false;
        }
        if (!r.U16(lookup + 6 + 2 * std::size_t{i}, offset)) {
            return false;
        }
        if (ApplySingle(r, lookup + offset, glyph, budget)) {
            return true;
        }
    }
    return false;
}

} // namespace standin
