// Reading the VDMX table and choosing the em size and cell it gives. Every read goes through the
// checked big-endian view, so that a table cut short gives no group rather than a read past its
// end.
#include "font/size/font_vdmx.h"

#include "sfnt/sfnt_reader.h"

namespace standin {
namespace {

constexpr std::size_t kHeaderSize = 6;  // version, numRecs, numRatios
constexpr std::size_t kRatioSize = 4;   // bCharSet, xRatio, yStartRatio, yEndRatio
constexpr std::size_t kOffsetSize = 2;  // one group offset per ratio record
constexpr std::size_t kGroupHeader = 4; // recs, startsz, endsz
constexpr std::size_t kRecordSize = 6;  // yPelHeight, yMax, yMin

// A ratio record (bCharSet, xRatio, yStartRatio, yEndRatio) that applies to square pixels.
bool AppliesToSquarePixels(const sfnt::BigEndian& ratio) {
    unsigned charSet = 0;
    unsigned x = 0;
    unsigned yStart = 0;
    unsigned yEnd = 0;
    if (!ratio.U8(0, charSet) || !ratio.U8(1, x) || !ratio.U8(2, yStart) || !ratio.U8(3, yEnd) ||
        charSet == 0) {
        return false;
    }
    const bool everyRatio = x == 0 && yStart == 0 && yEnd == 0;
    return everyRatio || (x == 1 && yStart <= 1 && 1 <= yEnd);
}

} // namespace

std::vector<VdmxRecord> VdmxGroup(const std::uint8_t* table, std::size_t size) {
    if (table == nullptr) {
        return {};
    }
    const sfnt::BigEndian vdmx(table, size);
    unsigned ratios = 0;
    if (!vdmx.U16(4, ratios)) {
        return {};
    }
    const std::size_t ratiosEnd = kHeaderSize + std::size_t{ratios} * kRatioSize;
    if (!vdmx.Holds(0, ratiosEnd + std::size_t{ratios} * kOffsetSize)) {
        return {};
    }
    for (std::size_t i = 0; i < ratios; ++i) {
        sfnt::BigEndian ratio;
        if (!vdmx.Sub(kHeaderSize + i * kRatioSize, kRatioSize, ratio) ||
            !AppliesToSquarePixels(ratio)) {
            continue;
        }
        unsigned group = 0;
        unsigned count = 0;
        sfnt::BigEndian records;
        if (!vdmx.U16(ratiosEnd + i * kOffsetSize, group) || !vdmx.U16(group, count) ||
            !vdmx.Sub(std::size_t{group} + kGroupHeader, std::size_t{count} * kRecordSize,
                      records)) {
            return {};
        }
        std::vector<VdmxRecord> out(count);
        for (std::size_t r = 0; r < count; ++r) {
            const std::size_t at = r * kRecordSize;
            out[r] = VdmxRecord{static_cast<int>(records.U16Or(at, 0)),
                                static_cast<std::int16_t>(records.U16Or(at + 2, 0)),
                                static_cast<std::int16_t>(records.U16Or(at + 4, 0))};
        }
        return out;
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
