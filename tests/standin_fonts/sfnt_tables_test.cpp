// The typed table views over crafted bytes: each field read at its place with its sign, a field
// past the bytes read as 0, and the views that need their bytes failing when they are cut short.
#include "crafted_fonts.h"
#include "sfnt/sfnt_tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace standin::sfnt;
using morv_test::Bytes;
using morv_test::Set16;
using morv_test::Set32;

Bytes Zeros(std::size_t size) {
    return Bytes(size, 0);
}

// A head, hhea and OS/2 (version 4) whose fields are all distinct, the signed ones negative.
Bytes HeadBytes() {
    Bytes head = Zeros(Head::kLength);
    Set32(head, 4, 0xFFFE8000); // fontRevision -1.5
    Set16(head, 18, 2048);
    Set16(head, 44, 0x0003);
    return head;
}
Bytes HheaBytes() {
    Bytes hhea = Zeros(36);
    Set16(hhea, 4, 1900);
    Set16(hhea, 6, 0x10000 - 500);
    Set16(hhea, 8, 67);
    Set16(hhea, 10, 0x8001); // advanceWidthMax past 32767 reads negative
    return hhea;
}
Bytes Os2Bytes(unsigned version, std::size_t size) {
    Bytes os2 = Zeros(100);
    Set16(os2, 0, version);
    Set16(os2, 2, 0x10000 - 3);
    Set16(os2, 4, 700);
    Set16(os2, 62, 0x0021);
    Set16(os2, 64, 0x20);
    Set16(os2, 66, 0xFFFD);
    Set16(os2, 68, 1600);
    Set16(os2, 70, 0x10000 - 400);
    Set16(os2, 74, 1850);
    Set16(os2, 76, 450);
    Set32(os2, 78, 0x00020001);
    os2.resize(size);
    return os2;
}

TEST(SfntTables, FieldsAreReadAtTheirPlacesWithTheirSigns) {
    const Bytes headBytes = HeadBytes();
    const Head head = HeadOf(BigEndian(headBytes));
    EXPECT_EQ(head.revision, -0x18000);
    EXPECT_EQ(head.unitsPerEm, 2048u);
    EXPECT_EQ(head.macStyle, 3u);

    const Bytes hheaBytes = HheaBytes();
    const Hhea hhea = HheaOf(BigEndian(hheaBytes));
    EXPECT_EQ(hhea.ascender, 1900);
    EXPECT_EQ(hhea.descender, -500);
    EXPECT_EQ(hhea.lineGap, 67);
    EXPECT_EQ(hhea.advanceWidthMax, -32767);

    const Bytes os2Bytes = Os2Bytes(4, 96);
    const Os2 os2 = Os2Of(BigEndian(os2Bytes));
    EXPECT_EQ(os2.version, 4u);
    EXPECT_EQ(os2.avgCharWidth, -3);
    EXPECT_EQ(os2.weightClass, 700u);
    EXPECT_EQ(os2.selection, 0x21u);
    EXPECT_EQ(os2.firstChar, 0x20u);
    EXPECT_EQ(os2.lastChar, 0xFFFDu);
    EXPECT_EQ(os2.typoAscender, 1600);
    EXPECT_EQ(os2.typoDescender, -400);
    EXPECT_EQ(os2.winAscent, 1850u);
    EXPECT_EQ(os2.winDescent, 450u);
    EXPECT_EQ(os2.codePages, 0x00020001u);

    Bytes post = Zeros(Post::kHeaderLength);
    EXPECT_FALSE(PostOf(BigEndian(post)).fixedPitch);
    Set32(post, 12, 0x00010000); // any value but 0 is fixed pitch, not only 1
    EXPECT_TRUE(PostOf(BigEndian(post)).fixedPitch);
}

// Bytes cut before a field: that field and every later one read 0, the earlier ones stand.
TEST(SfntTables, AFieldPastTheBytesReadsZero) {
    Bytes head = HeadBytes();
    head.resize(8); // the revision only, as a face read by hand reads it
    EXPECT_EQ(HeadOf(BigEndian(head)).revision, -0x18000);
    EXPECT_EQ(HeadOf(BigEndian(head)).unitsPerEm, 0u);
    EXPECT_EQ(HeadOf(BigEndian(head)).macStyle, 0u);

    Bytes hhea = HheaBytes();
    hhea.resize(9); // lineGap's second byte is missing
    EXPECT_EQ(HheaOf(BigEndian(hhea)).descender, -500);
    EXPECT_EQ(HheaOf(BigEndian(hhea)).lineGap, 0);

    const Bytes os2 = Os2Bytes(4, 64);
    EXPECT_EQ(Os2Of(BigEndian(os2)).selection, 0x21u);
    EXPECT_EQ(Os2Of(BigEndian(os2)).firstChar, 0u);
    EXPECT_EQ(Os2Of(BigEndian(os2)).winDescent, 0u);

    EXPECT_EQ(HeadOf(BigEndian()).revision, 0);
    EXPECT_FALSE(PostOf(BigEndian()).fixedPitch);
}

TEST(SfntTables, CodePagesNeedVersionOneAndTheirBytes) {
    struct Case {
        unsigned version;
        std::size_t size;
        std::uint32_t codePages;
    };
    const Case cases[] = {
        {0, 100, 0},          // version 0 has no code pages, whatever the bytes hold
        {1, 82, 0x00020001},  // exactly the field
        {1, 81, 0},           // one byte short of it
        {5, 100, 0x00020001}, // a later version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.size << " bytes");
        const Bytes os2 = Os2Bytes(c.version, c.size);
        EXPECT_EQ(Os2Of(BigEndian(os2)).codePages, c.codePages);
    }
}

TEST(SfntTables, Os2FieldsOfEachVersion) {
    const std::pair<unsigned, std::size_t> sizes[] = {
        {0, 78}, {1, 86}, {2, 96}, {4, 96}, {5, 100}, {99, 100}, {0xFFFF, 0}, {0xFFFE, 100}};
    for (const auto& [version, size] : sizes) {
        EXPECT_EQ(Os2::FieldsSize(version), size) << "version " << version;
    }
}

TEST(SfntTables, GaspRangesInTableOrder) {
    Bytes header = Zeros(Gasp::kHeaderLength);
    Set16(header, 0, 1);
    Set16(header, 2, 3);
    const Read<Gasp> counted = GaspHeaderOf(BigEndian(header));
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(counted->version, 1u);
    EXPECT_EQ(counted->rangeCount, 3u);

    Bytes ranges = Zeros(12);
    const std::pair<unsigned, unsigned> expected[] = {{8, 2}, {16, 15}, {0xFFFF, 10}};
    for (std::size_t i = 0; i < 3; ++i) {
        Set16(ranges, 4 * i, expected[i].first);
        Set16(ranges, 4 * i + 2, expected[i].second);
    }
    const Read<Gasp> gasp = GaspRangesOf(*counted, BigEndian(ranges));
    ASSERT_TRUE(gasp.has_value());
    EXPECT_EQ(gasp->ranges, (std::vector<std::pair<unsigned, unsigned>>(std::begin(expected),
                                                                        std::end(expected))));

    // Fewer ranges than the header counts, or a header cut short: no table.
    ranges.resize(11);
    EXPECT_EQ(GaspRangesOf(*counted, BigEndian(ranges)).error(), Fault::CutShort);
    header.resize(3);
    EXPECT_EQ(GaspHeaderOf(BigEndian(header)).error(), Fault::CutShort);
}

TEST(SfntTables, VerticalMetrics) {
    Bytes vhea = Zeros(36);
    Set16(vhea, 34, 2);
    const Read<Vhea> counted = VheaOf(BigEndian(vhea));
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(counted->longMetrics, 2u);
    vhea.resize(35);
    EXPECT_EQ(VheaOf(BigEndian(vhea)).error(), Fault::CutShort);

    // Long metrics are (advance, top bearing) pairs; an entry past the bytes is 0.
    Bytes vmtx = Zeros(6);
    Set16(vmtx, 0, 1000);
    Set16(vmtx, 2, 0xFFFF); // a top bearing, not an advance
    Set16(vmtx, 4, 900);
    EXPECT_EQ(VerticalAdvances(BigEndian(vmtx), 3), (std::vector<std::uint16_t>{1000, 900, 0}));
    EXPECT_TRUE(VerticalAdvances(BigEndian(vmtx), 0).empty());
}

// A VDMX of two ratio records and one group: the ratios with their offsets, the group's records
// with their signs; cut anywhere inside what a view reads, that view fails.
TEST(SfntTables, VdmxRatiosAndGroups) {
    Bytes vdmx = Zeros(6 + 2 * 4 + 2 * 2);
    Set16(vdmx, 4, 2);
    const std::uint8_t ratios[2][4] = {{0, 1, 1, 1}, {1, 0, 0, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t b = 0; b < 4; ++b) {
            vdmx[6 + 4 * i + b] = ratios[i][b];
        }
        Set16(vdmx, 14 + 2 * i, 18);
    }
    const std::size_t group = vdmx.size();
    vdmx.resize(group + 4 + 2 * 6);
    Set16(vdmx, group, 2);
    Set16(vdmx, group + 4, 12);
    Set16(vdmx, group + 6, 11);
    Set16(vdmx, group + 8, 0x10000 - 3);
    Set16(vdmx, group + 10, 13);
    Set16(vdmx, group + 12, 12);
    Set16(vdmx, group + 14, 0x10000 - 4);

    const Read<std::vector<VdmxRatio>> read = VdmxRatiosOf(BigEndian(vdmx));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].charSet, 0u);
    EXPECT_EQ((*read)[0].yEndRatio, 1u);
    EXPECT_EQ((*read)[1].charSet, 1u);
    EXPECT_EQ((*read)[1].xRatio, 0u);
    EXPECT_EQ((*read)[1].groupOffset, 18u);

    const Read<std::vector<VdmxRecord>> records = VdmxGroupAt(BigEndian(vdmx), group);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].ppem, 12);
    EXPECT_EQ((*records)[0].yMax, 11);
    EXPECT_EQ((*records)[0].yMin, -3);
    EXPECT_EQ((*records)[1].Cell(), 16);

    Bytes cut = vdmx;
    cut.resize(group + 4 + 2 * 6 - 1); // the last record's last byte is missing
    EXPECT_EQ(VdmxGroupAt(BigEndian(cut), group).error(), Fault::CutShort);
    cut.resize(17); // the second ratio's offset is missing
    EXPECT_EQ(VdmxRatiosOf(BigEndian(cut)).error(), Fault::CutShort);
    cut.resize(5); // the ratio count is missing
    EXPECT_EQ(VdmxRatiosOf(BigEndian(cut)).error(), Fault::CutShort);
}

// A GSUB of one single-substitution lookup with one subtable of format 2, its coverage a format-2
// range: each view reads its place, and fails Absent past what the table holds and CutShort past
// its bytes.
TEST(SfntTables, GsubLookupsSubstitutionsAndCoverage) {
    Bytes gsub = Zeros(10);
    Set16(gsub, 8, 10); // the lookup list
    const std::size_t list = gsub.size();
    gsub.resize(list + 4);
    Set16(gsub, list, 1);
    Set16(gsub, list + 2, 4); // lookup 0, from the list
    const std::size_t lookup = list + 4;
    gsub.resize(lookup + 8);
    Set16(gsub, lookup, 1);     // single substitution
    Set16(gsub, lookup + 4, 1); // one subtable
    Set16(gsub, lookup + 6, 8); // from the lookup
    const std::size_t subtable = lookup + 8;
    gsub.resize(subtable + 10);
    Set16(gsub, subtable, 2);
    Set16(gsub, subtable + 2, 10); // coverage, from the subtable
    Set16(gsub, subtable + 4, 2);  // two substitutes
    Set16(gsub, subtable + 6, 500);
    Set16(gsub, subtable + 8, 501);
    const std::size_t coverage = subtable + 10;
    gsub.resize(coverage + 10);
    Set16(gsub, coverage, 2);
    Set16(gsub, coverage + 2, 1);
    Set16(gsub, coverage + 4, 40); // glyphs 40 to 41, coverage indices from 0
    Set16(gsub, coverage + 6, 41);
    Set16(gsub, coverage + 8, 0);
    const BigEndian view(gsub);

    const Read<GsubLookup> read = GsubLookupOf(view, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->at, lookup);
    EXPECT_EQ(read->type, 1u);
    EXPECT_EQ(read->subtableCount, 1u);
    EXPECT_EQ(GsubLookupOf(view, 1).error(), Fault::Absent);
    EXPECT_EQ(GsubSubtableAt(view, *read, 0).value(), subtable);
    EXPECT_EQ(GsubSubtableAt(view, GsubLookup{gsub.size() - 7, 1, 1}, 0).error(), Fault::CutShort);

    const Read<SingleSubst> subst = SingleSubstAt(view, subtable);
    ASSERT_TRUE(subst.has_value());
    EXPECT_EQ(subst->format, 2u);
    EXPECT_EQ(subst->coverage, coverage);
    EXPECT_EQ(SingleSubstOutput(view, *subst, 1).value(), 501u);
    EXPECT_EQ(SingleSubstOutput(view, *subst, 2).error(), Fault::Absent);
    EXPECT_EQ(SingleSubstOutput(view, SingleSubst{subtable, 3, coverage}, 0).error(),
              Fault::Absent);
    // Format 1's output is its delta, whatever the coverage index.
    EXPECT_EQ(SingleSubstOutput(view, SingleSubst{subtable, 1, coverage}, 7).value(), 2u);

    const Read<Coverage> covered = CoverageAt(view, coverage);
    ASSERT_TRUE(covered.has_value());
    EXPECT_EQ(covered->format, 2u);
    EXPECT_EQ(covered->count, 1u);
    const Read<CoverageRange> range = CoverageRangeOf(view, *covered, 0);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->first, 40u);
    EXPECT_EQ(range->last, 41u);
    EXPECT_EQ(range->firstIndex, 0u);
    EXPECT_EQ(CoverageRangeOf(view, *covered, 1).error(), Fault::CutShort);
    // A format-1 entry is a range of one glyph whose index is its place.
    const Read<CoverageRange> glyph = CoverageRangeOf(view, Coverage{coverage, 1, 2}, 1);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(glyph->first, 41u);
    EXPECT_EQ(glyph->last, 41u);
    EXPECT_EQ(glyph->firstIndex, 1u);
    EXPECT_EQ(CoverageRangeOf(view, Coverage{coverage, 3, 1}, 0).error(), Fault::Absent);

    Bytes cut = gsub;
    cut.resize(lookup + 5); // the lookup's subtable count is cut
    EXPECT_EQ(GsubLookupOf(BigEndian(cut), 0).error(), Fault::CutShort);
}

} // namespace
