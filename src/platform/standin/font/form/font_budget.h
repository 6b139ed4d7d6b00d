// The work one font may cost while its characters are drawn, stated once here and enforced where
// the work is done. Crafted tables can ask for work without end at little cost in bytes (a feature
// that lists one lookup tens of thousands of times, a lookup whose subtables all share one huge
// coverage, one character substituted into thousands of glyphs); each budget sits far above what
// the installed faces need, so that no real font meets one.
//
// Measured over every code point of the Basic Multilingual Plane drawn in both forms with each of
// the 34 installed families (Noto Sans/Serif CJK included): the vertical substitution of one
// character costs at most 500 units of GSUB work, 31 million over the whole plane in the costliest
// font, and no character drawn alone becomes more than one glyph (docs/rendering-rules.md,
// "Budgets", gives the figures and the cases that hold them).
//
// Rule: a character whose work goes over a budget is drawn as its own glyph (in the vertical form
// it turns or not as its character does), as is every later character of a font whose own budget
// is spent; the font itself is kept.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

// GSUB work of the vertical substitution of one character, in units: one per lookup applied, per
// subtable visited and per coverage entry compared.
inline constexpr std::uint64_t kGsubWorkPerCharacter = std::uint64_t{1} << 20;
// The same work summed over every character of one realised font.
inline constexpr std::uint64_t kGsubWorkPerFont = std::uint64_t{1} << 31;
// The glyphs one character drawn alone may become; HarfBuzz's own cap on a buffer (16,384 glyphs)
// still lets one character cost a gigabyte of drawings at height 300.
inline constexpr std::size_t kMaxGlyphsPerCharacter = 64;

// Units of work left; spending past the end leaves it spent for good.
class WorkBudget {
public:
    explicit WorkBudget(std::uint64_t units) : left_(units) {}
    // False (and the budget spent) when fewer than `units` are left.
    bool Spend(std::uint64_t units) {
        if (units > left_) {
            left_ = 0;
            spent_ = true;
            return false;
        }
        left_ -= units;
        return true;
    }
    bool Spent() const { return spent_; }
    std::uint64_t Left() const { return left_; }

private:
    std::uint64_t left_;
    bool spent_ = false;
};

} // namespace standin
