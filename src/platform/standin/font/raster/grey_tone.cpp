// The tone of a grey level (grey_tone.h).
#include "font/raster/grey_tone.h"

namespace standin {

std::uint8_t ToneBlend(unsigned under, unsigned text, unsigned level) {
    static constexpr std::uint8_t kRamp[kCoverageLevels + 1] = {
        0, 77, 104, 124, 140, 154, 167, 178, 189, 199, 208, 217, 225, 233, 240, 248, 255};
    // Equal components leave here, so neither division below is by zero: text is under 255 when
    // darker, above 0 when lighter.
    if (level < kFirstVisibleLevel || under == text) {
        return static_cast<std::uint8_t>(under);
    }
    if (level >= kCoverageLevels) {
        return static_cast<std::uint8_t>(text);
    }
    if (under > text) {
        // Black on white at level 4: the ramp is read from its far end, kRamp[12] = 225, so the
        // pixel drops from 255 to 225.
        const unsigned ceiling =
            kRamp[kCoverageLevels - level] + (255 - kRamp[kCoverageLevels - level]) * text / 255;
        return static_cast<std::uint8_t>(text + (under - text) * (ceiling - text) / (255 - text));
    }
    // White on black at level 4: floor is 140, and 255 - 255 * 115 / 255 gives 140.
    const unsigned floor = kRamp[level] * text / 255;
    return static_cast<std::uint8_t>(text - (text - under) * (text - floor) / text);
}

} // namespace standin
