// The grey rule in one place: FreeType's coverage as one of the platform's grey levels, and the
// tone a level gives a pixel under text of a colour. The cases that hold them are listed in
// docs/rendering-rules.md.
#pragma once

#include <cstdint>

namespace standin {

// Text is drawn in grey levels 0 (none) to kCoverageLevels (full). FreeType's 256-step coverage c
// becomes level c * 17 / 256, rounded down; levels below kFirstVisibleLevel leave the pixel as it
// was.
inline constexpr unsigned kCoverageLevels = 16;
inline constexpr unsigned kFirstVisibleLevel = 2;

inline constexpr std::uint8_t CoverageLevel(unsigned coverage255) {
    return static_cast<std::uint8_t>(coverage255 * (kCoverageLevels + 1) / 256);
}

// One colour component of a pixel covered at grey level `level` by text of component `text` over
// a pixel of component `under`. The levels run through a fixed non-linear ramp of intensities,
// which bounds the component from below (text darker than the pixel under it) or from above
// (text lighter); between the text's component and that bound the pixel keeps its share of the
// distance it had from the text. Levels below kFirstVisibleLevel leave the pixel alone and the
// full level is the text's component.
std::uint8_t ToneBlend(unsigned under, unsigned text, unsigned level);

} // namespace standin
