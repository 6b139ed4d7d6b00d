// Vertical orientation from the table the build generates from ICU (upright_ranges.h).
#include "vertical_orientation.h"

#include "upright_ranges.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace standin {
namespace {

// The lookup below needs the ranges sorted and disjoint; a table that is not fails the build.
constexpr bool SortedAndDisjoint() {
    for (std::size_t i = 0; i < std::size(kUprightRanges); ++i) {
        if (kUprightRanges[i].first > kUprightRanges[i].last) {
            return false;
        }
        if (i > 0 && kUprightRanges[i - 1].last >= kUprightRanges[i].first) {
            return false;
        }
    }
    return true;
}
static_assert(SortedAndDisjoint(), "upright ranges must be sorted and disjoint");

} // namespace

bool StandsUpright(char32_t codePoint) {
    // The first range that starts after the code point; the one before it is the only candidate.
    const auto after =
        std::upper_bound(std::begin(kUprightRanges), std::end(kUprightRanges), codePoint,
                         [](char32_t c, const CodePointRange& range) { return c < range.first; });
    return after != std::begin(kUprightRanges) && codePoint <= std::prev(after)->last;
}

} // namespace standin
