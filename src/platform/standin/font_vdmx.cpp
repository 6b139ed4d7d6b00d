// Reading the VDMX table and choosing the em size and cell it gives. Every read is checked
// against the table's length, so that a table cut short gives no group rather than a read past
// its end.
#include "font_vdmx.h"

namespace standin {
namespace {

constexpr std::size_t kHeaderSize = 6;  // version, numRecs, numRatios
constexpr std::size_t kRatioSize = 4;   // bCharSet, xRatio, yStartRatio, yEndRatio
constexpr std::size_t kOffsetSize = 2;  // one group offset per ratio record
constexpr std::size_t kGroupHeader = 4; // recs, startsz, endsz
constexpr std::size_t kRecordSize = 6;  // yPelHeight, yMax, yMin

std::uint16_t U16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

int S16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(U16(at));
}

// A ratio record that applies to square pixels.
bool AppliesToSquarePixels(const std::uint8_t* ratio) {
    const unsigned charSet = ratio[0];
    const unsigned x = ratio[1];
    const unsigned yStart = ratio[2];
    const unsigned yEnd = ratio[3];
    if (charSet == 0) {
        return false;
    }
    const bool everyRatio = x == 0 && yStart == 0 && yEnd == 0;
    return everyRatio || (x == 1 && yStart <= 1 && 1 <= yEnd);
}

} // namespace

std::vector<VdmxRecord> VdmxGroup(const std::uint8_t* table, std::size_t size) {
    if (table == nullptr || size < kHeaderSize) {
        return {};
    }
    const std::size_t ratios = U16(table + 4);
    const std::size_t ratiosEnd = kHeaderSize + ratios * kRatioSize;
    if (ratiosEnd + ratios * kOffsetSize > size) {
        return {};
    }
    for (std::size_t i = 0; i < ratios; ++i) {
        if (!AppliesToSquarePixels(table + kHeaderSize + i * kRatioSize)) {
            continue;
        }
        const std::size_t group = U16(table + ratiosEnd + i * kOffsetSize);
        if (group + kGroupHeader > size) {
            return {};
        }
        const std::size_t count = U16(table + group);
        if (group + kGroupHeader + count * kRecordSize > size) {
            return {};
        }
        std::vector<VdmxRecord> records(count);
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* at = table + group + kGroupHeader + r * kRecordSize;
            records[r] = VdmxRecord{U16(at), S16(at + 2), S16(at + 4)};
        }
        return records;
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
