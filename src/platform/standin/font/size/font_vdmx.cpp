// Choosing the group of the VDMX table that applies and the em size and cell it gives. The table
// is read through its view (sfnt_tables.h), so that a table cut short gives no group rather than a
// read past its end.
#include "font/size/font_vdmx.h"

#include "sfnt/sfnt_tables.h"

#include <utility>

namespace standin {
namespace {

// A ratio record that applies to square pixels.
bool AppliesToSquarePixels(const sfnt::VdmxRatio& ratio) {
    if (ratio.charSet == 0) {
        return false;
    }
    const bool everyRatio = ratio.xRatio == 0 && ratio.yStartRatio == 0 && ratio.yEndRatio == 0;
    return everyRatio || (ratio.xRatio == 1 && ratio.yStartRatio <= 1 && 1 <= ratio.yEndRatio);
}

} // namespace

std::vector<VdmxRecord> VdmxGroup(const std::uint8_t* table, std::size_t size) {
    if (table == nullptr) {
        return {};
    }
    const sfnt::BigEndian vdmx(table, size);
    const sfnt::Read<std::vector<sfnt::VdmxRatio>> ratios = sfnt::VdmxRatiosOf(vdmx);
    if (!ratios) {
        return {};
    }
    for (const sfnt::VdmxRatio& ratio : *ratios) {
        if (AppliesToSquarePixels(ratio)) {
            sfnt::Read<std::vector<VdmxRecord>> group = sfnt::VdmxGroupAt(vdmx, ratio.groupOffset);
            return group ? std::move(*group) : std::vector<VdmxRecord>{};
        }
    }
    return {};
}

std::optional<VdmxSize> VdmxForCellHeight(const std::vector<VdmxRecord>& group, int height) {
    const VdmxRecord* previous = nullptr;
    for (const VdmxRecord& record : group) {
        if (record.Cell() == height) {
            return VdmxSize{record.ppem, record.yMax, -record.yMin};
        }
        if (record.Cell() > height) {
            if (previous == nullptr) {
                return std::nullopt;
            }
            return VdmxSize{previous->ppem, previous->yMax, -previous->yMin};
        }
        previous = &record;
    }
    return std::nullopt;
}

std::optional<VdmxSize> VdmxForEm(const std::vector<VdmxRecord>& group, int ppem) {
    for (const VdmxRecord& record : group) {
        if (record.ppem == ppem) {
            return VdmxSize{record.ppem, record.yMax, -record.yMin};
        }
    }
    return std::nullopt;
}

} // namespace standin
