// Which characters the vertical form turns, from the table the build generates (turned_ranges.h).
#include "font/form/vertical_orientation.h"

#include "turned_ranges.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace standin {
namespace {

// The lookup below needs the ranges sorted and disjoint; a table that is not fails the build.
constexpr bool SortedAndDisjoint() {
    for (std::size_t i = 0; i < std::size(kTurnedRanges); ++i) {
        if (kTurnedRanges[i].first > kTurnedRanges[i].last) {
            return false;
        }
        if (i > 0 && kTurnedRanges[i - 1].last >= kTurnedRanges[i].first) {
            return false;
        }
    }
    return true;
}
static_assert(SortedAndDisjoint(), "turned ranges must be sorted and disjoint");

} // namespace

bool TurnsInVerticalForm(char32_t codePoint) {
    // The first range that starts after the code point; the one before it is the only candidate.
    const auto after =
        std::upper_bound(std::begin(kTurnedRanges), std::end(kTurnedRanges), codePoint,
                         [](char32_t c, const CodePointRange& range) { return c < range.first; });
    return after != std::begin(kTurnedRanges) && codePoint <= std::prev(after)->last;
}

} // namespace standin
