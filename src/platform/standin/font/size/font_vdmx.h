// The VDMX table: per em size, the font's own extent in whole pixels above and below the
// baseline, which the platform takes as the cell of a font that has the table. The rules and the
// cases that hold them: docs/rendering-rules-vdmx.md.
#pragma once

#include "sfnt/sfnt_tables.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace standin {

// One record of a VDMX group: at em `ppem` the glyphs reach `yMax` pixels above the baseline and
// `yMin` below it (negative below).
using VdmxRecord = sfnt::VdmxRecord;

// The records of the group that applies to a screen with square pixels, in table order. Rule:
// the group of the first ratio record that names a character set (bCharSet not 0) and either
// matches every ratio (0:0:0) or has xRatio 1 with yStartRatio <= 1 <= yEndRatio. Empty when no
// ratio record applies or the table is cut short anywhere on the way to or inside that group.
std::vector<VdmxRecord> VdmxGroup(const std::uint8_t* table, std::size_t size);

// The em size and cell that a VDMX group gives.
struct VdmxSize {
    int ppem = 0;
    int ascent = 0;  // yMax
    int descent = 0; // -yMin
};

// For a cell height. Rule: walking the records in order, the first whose cell (yMax - yMin) is
// the height; when a record's cell is taller first, the record before it. None when the first
// record is already taller or no record is as tall as the height (the size then comes from the win
// metrics).
std::optional<VdmxSize> VdmxForCellHeight(const std::vector<VdmxRecord>& group, int height);

// For an em size. Rule: the first record of that em; none when the group has no record for it.
std::optional<VdmxSize> VdmxForEm(const std::vector<VdmxRecord>& group, int ppem);

} // namespace standin
