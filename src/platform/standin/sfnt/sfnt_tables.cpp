// The typed views of sfnt tables, each read through the bounded big-endian view.
#include "sfnt/sfnt_tables.h"

namespace standin::sfnt {
namespace {

// Decodes fixed-offset fields of font tables into plain structs. Views built with the defaulting
// reads cannot fail, while the Read<> functions return CutShort or Absent as soon as a needed
// field is missing. Several tables are walked in steps: the gasp header sizes its ranges, a VDMX
// ratio's groupOffset leads to its group, and a GSUB lookup leads to a subtable, then to its
// coverage and output. GSUB positions are made absolute at each step, so every call takes the same
// whole-table view.
int S16(const BigEndian& view, std::size_t at) {
    return static_cast<std::int16_t>(view.U16Or(at, 0));
}

} // namespace

Head HeadOf(const BigEndian& bytes) {
    Head head;
    // Signed 16.16 fixed point: 0x00018000 is 1.5.
    head.revision = static_cast<std::int32_t>(bytes.U32Or(4, 0));
    head.unitsPerEm = bytes.U16Or(18, 0);
    head.macStyle = bytes.U16Or(44, 0);
    return head;
}

Hhea HheaOf(const BigEndian& bytes) {
    Hhea hhea;
    hhea.ascender = S16(bytes, 4);
    hhea.descender = S16(bytes, 6);
    hhea.lineGap = S16(bytes, 8);
    hhea.advanceWidthMax = S16(bytes, 10);
    return hhea;
}

std::size_t Os2::FieldsSize(unsigned version) {
    // Tested first, because 0xFFFF would otherwise fall through to the last case and give 100.
    if (version == 0xFFFF) {
        return 0;
    }
    return version == 0 ? 78 : version == 1 ? 86 : version <= 4 ? 96 : 100;
}

Os2 Os2Of(const BigEndian& bytes) {
    Os2 os2;
    os2.version = bytes.U16Or(0, 0);
    os2.avgCharWidth = S16(bytes, 2);
    os2.weightClass = bytes.U16Or(4, 0);
    // Panose starts at byte 32, so bProportion is byte 35, the low half of this word: 0x0209 gives
    // 9, the value PitchOf takes as monospaced.
    os2.panoseProportion = bytes.U16Or(34, 0) & 0xFF;
    os2.selection = bytes.U16Or(62, 0);
    os2.firstChar = bytes.U16Or(64, 0);
    os2.lastChar = bytes.U16Or(66, 0);
    os2.typoAscender = S16(bytes, 68);
    os2.typoDescender = S16(bytes, 70);
    os2.winAscent = bytes.U16Or(74, 0);
    os2.winDescent = bytes.U16Or(76, 0);
    // Version 0 fields end at byte 78, so bytes found there in such a table are not code pages,
    // however long the view is.
    os2.codePages =
        bytes.Size() >= Os2::kThroughCodePages && os2.version >= 1 ? bytes.U32Or(78, 0) : 0;
    return os2;
}

Post PostOf(const BigEndian& bytes) {
    return Post{bytes.U32Or(12, 0) != 0};
}

Read<Gasp> GaspHeaderOf(const BigEndian& bytes) {
    Gasp gasp;
    if (!bytes.U16(0, gasp.version) || !bytes.U16(2, gasp.rangeCount)) {
        return Fail(Fault::CutShort);
    }
    return gasp;
}

// `ranges` must begin just behind the header, since entry 0 is read at its byte 0. The header is
// taken by value, filled in and returned.
Read<Gasp> GaspRangesOf(Gasp header, const BigEndian& ranges) {
    // Checked before the resize, so a count the bytes cannot back allocates nothing; 3 ranges need
    // 12 bytes.
    if (!ranges.Holds(0, std::size_t{header.rangeCount} * Gasp::kRangeLength)) {
        return Fail(Fault::CutShort);
    }
    header.ranges.resize(header.rangeCount);
    for (std::size_t i = 0; i < header.rangeCount; ++i) {
        header.ranges[i] = {ranges.U16Or(Gasp::kRangeLength * i, 0),
                            ranges.U16Or(Gasp::kRangeLength * i + 2, 0)};
    }
    return header;
}

Read<Vhea> VheaOf(const BigEndian& bytes) {
    Vhea vhea;
    if (!bytes.U16(34, vhea.longMetrics)) {
        return Fail(Fault::CutShort);
    }
    return vhea;
}

std::vector<std::uint16_t> VerticalAdvances(const BigEndian& vmtx, unsigned count) {
    std::vector<std::uint16_t> advances(count);
    // A long metric is 4 bytes with the advance first, so glyph 2's advance is at byte 8. The
    // result has `count` entries even when vmtx is shorter.
    for (std::size_t g = 0; g < count; ++g) {
        advances[g] = static_cast<std::uint16_t>(vmtx.U16Or(4 * g, 0));
    }
    return advances;
}

namespace {

constexpr std::size_t kVdmxHeader = 6;      // version, numRecs, numRatios
constexpr std::size_t kVdmxRatio = 4;       // bCharSet, xRatio, yStartRatio, yEndRatio
constexpr std::size_t kVdmxOffset = 2;      // one group offset per ratio record
constexpr std::size_t kVdmxGroupHeader = 4; // recs, startsz, endsz
constexpr std::size_t kVdmxRecord = 6;      // yPelHeight, yMax, yMin

} // namespace

Read<std::vector<VdmxRatio>> VdmxRatiosOf(const BigEndian& vdmx) {
    unsigned count = 0;
    if (!vdmx.U16(4, count)) {
        return Fail(Fault::CutShort);
    }
    // The group offsets form a second array behind all the ratio records: with 2 ratios it starts
    // at 6 + 2 * 4 = 14 and ends at 18.
    const std::size_t ratiosEnd = kVdmxHeader + std::size_t{count} * kVdmxRatio;
    if (!vdmx.Holds(0, ratiosEnd + std::size_t{count} * kVdmxOffset)) {
        return Fail(Fault::CutShort);
    }
    std::vector<VdmxRatio> ratios(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kVdmxHeader + i * kVdmxRatio;
        VdmxRatio& ratio = ratios[i];
        // The results of these reads can be ignored because the Holds check above covers every
        // record.
        vdmx.U8(at, ratio.charSet);
        vdmx.U8(at + 1, ratio.xRatio);
        vdmx.U8(at + 2, ratio.yStartRatio);
        vdmx.U8(at + 3, ratio.yEndRatio);
        ratio.groupOffset = vdmx.U16Or(ratiosEnd + i * kVdmxOffset, 0);
    }
    return ratios;
}

Read<std::vector<VdmxRecord>> VdmxGroupAt(const BigEndian& vdmx, std::size_t offset) {
    unsigned count = 0;
    BigEndian records;
    // The count has to be read first, as it sets the length of the record view. Records start 4
    // bytes into the group, past startsz and endsz.
    if (!vdmx.U16(offset, count) ||
        !vdmx.Sub(offset + kVdmxGroupHeader, std::size_t{count} * kVdmxRecord, records)) {
        return Fail(Fault::CutShort);
    }
    std::vector<VdmxRecord> group(count);
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t at = r * kVdmxRecord;
        // The height is unsigned but the extents are signed: yMax 12 and yMin 0xFFFD (-3) make a
        // Cell() of 15.
        group[r] = VdmxRecord{static_cast<int>(records.U16Or(at, 0)), S16(records, at + 2),
                              S16(records, at + 4)};
    }
    return group;
}

Read<GsubLookup> GsubLookupOf(const BigEndian& gsub, unsigned index) {
    unsigned list = 0;
    unsigned count = 0;
    if (!gsub.U16(8, list) || !gsub.U16(list, count)) {
        return Fail(Fault::CutShort);
    }
    // Absent means a readable list without this lookup, kept apart from a table that is cut short.
    if (index >= count) {
        return Fail(Fault::Absent);
    }
    unsigned offset = 0;
    GsubLookup lookup;
    if (!gsub.U16(list + 2 + 2 * std::size_t{index}, offset)) {
        return Fail(Fault::CutShort);
    }
    // Lookup offsets count from the lookup list, not the table: a list at 30 and an offset of 12
    // give 42.
    lookup.at = std::size_t{list} + offset;
    if (!gsub.U16(lookup.at, lookup.type) || !gsub.U16(lookup.at + 4, lookup.subtableCount)) {
        return Fail(Fault::CutShort);
    }
    return lookup;
}

Read<std::size_t> GsubSubtableAt(const BigEndian& gsub, const GsubLookup& lookup, unsigned index) {
    unsigned offset = 0;
    // The index is not compared with subtableCount, so the caller must keep it below that; a
    // larger one would take later bytes for an offset.
    if (!gsub.U16(lookup.at + 6 + 2 * std::size_t{index}, offset)) {
        return Fail(Fault::CutShort);
    }
    return lookup.at + offset;
}

// Nothing here tells what kind of subtable `at` points to, so the caller has to check the lookup's
// type first.
Read<SingleSubst> SingleSubstAt(const BigEndian& gsub, std::size_t at) {
    SingleSubst subst;
    unsigned coverage = 0;
    if (!gsub.U16(at, subst.format) || !gsub.U16(at + 2, coverage)) {
        return Fail(Fault::CutShort);
    }
    subst.at = at;
    // Stored relative to the subtable in the font, made absolute here so that it can go straight
    // to CoverageAt.
    subst.coverage = at + coverage;
    return subst;
}

Read<unsigned> SingleSubstOutput(const BigEndian& gsub, const SingleSubst& subst,
                                 unsigned coverageIndex) {
    unsigned value = 0;
    // Format 1 has one delta for all covered glyphs, so coverageIndex is not used. The caller adds
    // it modulo 65536: glyph 10 with delta 0xFFFF becomes 9.
    if (subst.format == 1) {
        if (!gsub.U16(subst.at + 4, value)) {
            return Fail(Fault::CutShort);
        }
        return value;
    }
    unsigned count = 0;
    if (subst.format != 2) {
        return Fail(Fault::Absent);
    }
    if (!gsub.U16(subst.at + 4, count)) {
        return Fail(Fault::CutShort);
    }
    if (coverageIndex >= count) {
        return Fail(Fault::Absent);
    }
    if (!gsub.U16(subst.at + 6 + 2 * std::size_t{coverageIndex}, value)) {
        return Fail(Fault::CutShort);
    }
    return value;
}

// An unknown format still succeeds here; CoverageRangeOf is what answers Absent for it.
Read<Coverage> CoverageAt(const BigEndian& gsub, std::size_t at) {
    Coverage coverage;
    if (!gsub.U16(at, coverage.format) || !gsub.U16(at + 2, coverage.count)) {
        return Fail(Fault::CutShort);
    }
    coverage.at = at;
    return coverage;
}

Read<CoverageRange> CoverageRangeOf(const BigEndian& gsub, const Coverage& coverage,
                                    unsigned index) {
    CoverageRange range;
    if (coverage.format == 1) {
        if (!gsub.U16(coverage.at + 4 + 2 * std::size_t{index}, range.first)) {
            return Fail(Fault::CutShort);
        }
        range.last = range.first;
        // In format 1 a glyph's place in the array is its coverage index.
        range.firstIndex = index;
        return range;
    }
    if (coverage.format != 2) {
        return Fail(Fault::Absent);
    }
    // Range records are 6 bytes, so index 2 is at coverage.at + 16. A glyph's coverage index is
    // firstIndex plus its distance from first: with first 40 and firstIndex 5, glyph 43 has index
    // 8, which is what SingleSubstOutput expects.
    const std::size_t record = coverage.at + 4 + 6 * std::size_t{index};
    if (!gsub.U16(record, range.first) || !gsub.U16(record + 2, range.last) ||
        !gsub.U16(record + 4, range.firstIndex)) {
        return Fail(Fault::CutShort);
    }
    return range;
}

} // namespace standin::sfnt
