// The VDMX choice over plain numbers: which group applies, and which record a cell height or an
// em height picks, including tables cut short.
#include "font/size/font_vdmx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using standin::VdmxForCellHeight;
using standin::VdmxForEm;
using standin::VdmxGroup;
using standin::VdmxRecord;
using standin::VdmxSize;

struct Ratio {
    std::uint8_t charSet, x, yStart, yEnd;
    int group;
};

void Put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A VDMX table as a font stores it: header, ratio records, group offsets, groups.
std::vector<std::uint8_t> Table(const std::vector<Ratio>& ratios,
                                const std::vector<std::vector<VdmxRecord>>& groups) {
    std::vector<std::uint8_t> out;
    Put16(out, 1);
    Put16(out, static_cast<int>(groups.size()));
    Put16(out, static_cast<int>(ratios.size()));
    for (const Ratio& r : ratios) {
        out.insert(out.end(), {r.charSet, r.x, r.yStart, r.yEnd});
    }
    std::vector<int> offsets;
    int at = static_cast<int>(out.size() + 2 * ratios.size());
    for (const auto& group : groups) {
        offsets.push_back(at);
        at += 4 + 6 * static_cast<int>(group.size());
    }
    for (const Ratio& r : ratios) {
        Put16(out, offsets[static_cast<std::size_t>(r.group)]);
    }
    for (const auto& group : groups) {
        Put16(out, static_cast<int>(group.size()));
        out.push_back(static_cast<std::uint8_t>(group.empty() ? 0 : group.front().ppem));
        out.push_back(static_cast<std::uint8_t>(group.empty() ? 0 : group.back().ppem));
        for (const VdmxRecord& record : group) {
            Put16(out, record.ppem);
            Put16(out, record.yMax & 0xFFFF);
            Put16(out, record.yMin & 0xFFFF);
        }
    }
    return out;
}

const std::vector<VdmxRecord> kNear = {{8, 8, -3}, {9, 9, -3}, {10, 10, -3}};
const std::vector<VdmxRecord> kFar = {{8, 20, -20}};

int FirstPpem(const std::vector<VdmxRecord>& group) {
    return group.empty() ? -1 : group.front().ppem;
}

TEST(Vdmx, GroupIsTheFirstRatioRecordForSquarePixelsWithACharacterSet) {
    struct Case {
        const char* what;
        std::vector<Ratio> ratios;
        int firstPpem; // of the chosen group: 8 near, 8 far told apart by yMax below
        int yMax;      // -1: no group
    };
    const std::vector<Case> cases = {
        {"1:1:1", {{1, 1, 1, 1, 0}}, 8, 8},
        {"0:0:0 matches every ratio", {{1, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}, 8, 8},
        {"2:1:1 is skipped", {{1, 2, 1, 1, 1}, {1, 1, 1, 1, 0}}, 8, 8},
        {"2:2:2 is skipped: xRatio must be 1", {{1, 2, 2, 2, 1}, {1, 1, 1, 1, 0}}, 8, 8},
        {"1:0..1 taken", {{1, 1, 0, 1, 0}, {1, 1, 1, 1, 1}}, 8, 8},
        {"1:2..3 is skipped, 1:0..2 taken", {{1, 1, 2, 3, 1}, {1, 1, 0, 2, 0}}, 8, 8},
        {"character set 0 is skipped", {{0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}}, 8, 8},
        {"first match wins", {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 0}}, 8, 20},
        {"only character set 0", {{0, 1, 1, 1, 0}}, -1, -1},
        {"only 2:1:1", {{1, 2, 1, 1, 0}}, -1, -1},
        {"no ratio records", {}, -1, -1},
    };
    for (const Case& c : cases) {
        const auto table = Table(c.ratios, {kNear, kFar});
        const auto group = VdmxGroup(table.data(), table.size());
        EXPECT_EQ(FirstPpem(group), c.firstPpem) << c.what;
        EXPECT_EQ(group.empty() ? -1 : group.front().yMax, c.yMax) << c.what;
    }
}

TEST(Vdmx, TableCutShortGivesNoGroup) {
    const auto whole = Table({{1, 1, 1, 1, 0}}, {kNear});
    ASSERT_EQ(VdmxGroup(whole.data(), whole.size()).size(), kNear.size());
    // Every length short of the whole table: the header, the ratio, the offset, the group
    // header and the records are each cut somewhere.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_TRUE(VdmxGroup(whole.data(), size).empty()) << "length " << size;
    }
    EXPECT_TRUE(VdmxGroup(nullptr, 100).empty());
    // An offset past the end and a record count past the end.
    auto badOffset = whole;
    badOffset[10] = 0xFF;
    EXPECT_TRUE(VdmxGroup(badOffset.data(), badOffset.size()).empty());
    auto badCount = whole;
    badCount[12] = 0x7F;
    EXPECT_TRUE(VdmxGroup(badCount.data(), badCount.size()).empty());
}

TEST(Vdmx, RecordsKeepTheirSignsAndOrder) {
    const std::vector<VdmxRecord> records = {{12, -2, 3}, {5, 300, -300}};
    const auto table = Table({{1, 1, 1, 1, 0}}, {records});
    const auto group = VdmxGroup(table.data(), table.size());
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0].ppem, 12);
    EXPECT_EQ(group[0].yMax, -2);
    EXPECT_EQ(group[0].yMin, 3);
    EXPECT_EQ(group[1].ppem, 5);
    EXPECT_EQ(group[1].yMax, 300);
    EXPECT_EQ(group[1].yMin, -300);
}

std::string Text(const std::optional<VdmxSize>& size) {
    if (!size) {
        return "none";
    }
    return std::to_string(size->ppem) + ":" + std::to_string(size->ascent) + "+" +
           std::to_string(size->descent);
}

TEST(Vdmx, CellHeightPicksTheEqualRecordOrTheOneBeforeTheFirstTaller) {
    // Cells: 5 (ppem 4), 9 (5), 6 (6), 8 (7), 10 (8), 10 (9), 13 (10): uneven on purpose.
    const std::vector<VdmxRecord> group = {{4, 4, -1}, {5, 6, -3}, {6, 4, -2}, {7, 6, -2},
                                           {8, 7, -3}, {9, 8, -2}, {10, 9, -4}};
    struct Case {
        int height;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {4, "none"},   // the first record is taller already
        {5, "4:4+1"},  // equal
        {6, "4:4+1"},  // 9 is taller before the 6 of ppem 6 is reached
        {8, "4:4+1"},  // 9 is taller before the 8 of ppem 7
        {9, "5:6+3"},  // equal
        {10, "8:7+3"}, // 7, 9, 6, 8 are shorter; the first 10 (ppem 8), not the second
        {11, "9:8+2"}, // the record before the 13 of ppem 10
        {13, "10:9+4"}, {14, "none"}, // no record is as tall: the win metrics decide
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(VdmxForCellHeight(group, c.height)), c.expected) << "height " << c.height;
    }
    EXPECT_EQ(Text(VdmxForCellHeight({}, 10)), "none");
}

TEST(Vdmx, EmHeightPicksThatEmsRecord) {
    const std::vector<VdmxRecord> group = {{8, 8, -3}, {9, 9, -3}, {11, 12, -4}, {9, 1, -1}};
    EXPECT_EQ(Text(VdmxForEm(group, 8)), "8:8+3");
    EXPECT_EQ(Text(VdmxForEm(group, 9)), "9:9+3"); // the first of two
    EXPECT_EQ(Text(VdmxForEm(group, 10)), "none"); // missing from the group
    EXPECT_EQ(Text(VdmxForEm(group, 11)), "11:12+4");
    EXPECT_EQ(Text(VdmxForEm({}, 8)), "none");
}

} // namespace
