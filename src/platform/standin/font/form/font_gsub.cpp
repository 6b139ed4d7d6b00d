// Single substitutions read straight from a GSUB table. HarfBuzz finds the script, feature and
// lookup indices, but its calls do not give what the drawing needs here: the subtable's raw
// output (a format-1 delta added without wrapping at 16 bits, an output past the font's glyphs
// kept as it is; GlyphFor decides what such an output draws), and the lookup's type. So the
// lookup's subtables (type 1) are read here through the table's view (sfnt_tables.h), so every
// offset is checked against the table's size.
// Rule: an extension lookup (type 7) substitutes nothing, whatever it wraps
// (docs/rendering-rules.md).
// Every lookup applied, subtable visited and coverage entry compared is paid for from the
// character's budget (font_budget.h); the search stops, substituting nothing, when it runs out.
#include "font/form/font_gsub.h"

#include "sfnt/sfnt_tables.h"

namespace standin {
namespace {

// The glyph's index in a coverage table; false when it is not covered.
bool CoverageIndex(const sfnt::BigEndian& gsub, std::size_t at, std::uint32_t glyph,
                   unsigned& index, WorkBudget& budget) {
    const sfnt::Read<sfnt::Coverage> coverage = sfnt::CoverageAt(gsub, at);
    if (!coverage) {
        return false;
    }
    for (unsigned i = 0; i < coverage->count; ++i) {
        if (!budget.Spend(1)) {
            return false;
        }
        const sfnt::Read<sfnt::CoverageRange> range = sfnt::CoverageRangeOf(gsub, *coverage, i);
        if (!range) {
            return false;
        }
        if (glyph >= range->first && glyph <= range->last) {
            index = range->firstIndex + (glyph - range->first);
            return true;
        }
    }
    return false;
}

// A single-substitution subtable at `at`; true (and `glyph` replaced) when it covers the glyph.
// A format-1 delta is added as an unsigned 16-bit value without wrapping, so that a negative
// delta gives an output past every glyph.
bool ApplySingle(const sfnt::BigEndian& gsub, std::size_t at, std::uint32_t& glyph,
                 WorkBudget& budget) {
    const sfnt::Read<sfnt::SingleSubst> subst = sfnt::SingleSubstAt(gsub, at);
    unsigned index = 0;
    if (!subst || !CoverageIndex(gsub, subst->coverage, glyph, index, budget)) {
        return false;
    }
    const sfnt::Read<unsigned> output = sfnt::SingleSubstOutput(gsub, *subst, index);
    if (!output) {
        return false;
    }
    glyph = subst->format == 1 ? glyph + *output : *output;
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
    const sfnt::BigEndian table(reinterpret_cast<const std::uint8_t*>(bytes), length);
    const sfnt::Read<sfnt::GsubLookup> lookup = sfnt::GsubLookupOf(table, lookupIndex);
    if (!lookup || lookup->type != 1) {
        return false;
    }
    for (unsigned i = 0; i < lookup->subtableCount; ++i) {
        if (!budget.Spend(1)) {
            return false;
        }
        const sfnt::Read<std::size_t> subtable = sfnt::GsubSubtableAt(table, *lookup, i);
        if (!subtable) {
            return false;
        }
        if (ApplySingle(table, *subtable, glyph, budget)) {
            return true;
        }
    }
    return false;
}

} // namespace standin
