// The tables of an sfnt face as typed views: the tags the font path asks for, and for each table
// layout it reads a small type built from the table's bytes through the bounded big-endian view,
// or the fault that stops it. The views know no rule: which bytes are read (the directory's
// length, or the fields of a version whatever it says) is the caller's choice, and a field that
// does not lie inside the bytes reads 0 unless a view says otherwise.
#pragma once

#include "sfnt/sfnt_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace standin::sfnt {

// ---- Tags --------------------------------------------------------------------------------------

inline constexpr std::uint32_t kTagHead = Tag('h', 'e', 'a', 'd');
inline constexpr std::uint32_t kTagHhea = Tag('h', 'h', 'e', 'a');
inline constexpr std::uint32_t kTagHmtx = Tag('h', 'm', 't', 'x');
inline constexpr std::uint32_t kTagOs2 = Tag('O', 'S', '/', '2');
inline constexpr std::uint32_t kTagName = Tag('n', 'a', 'm', 'e');
inline constexpr std::uint32_t kTagPost = Tag('p', 'o', 's', 't');
inline constexpr std::uint32_t kTagGasp = Tag('g', 'a', 's', 'p');
inline constexpr std::uint32_t kTagVhea = Tag('v', 'h', 'e', 'a');
inline constexpr std::uint32_t kTagVmtx = Tag('v', 'm', 't', 'x');
inline constexpr std::uint32_t kTagVdmx = Tag('V', 'D', 'M', 'X');
inline constexpr std::uint32_t kTagGsub = Tag('G', 'S', 'U', 'B');

// ---- Views -------------------------------------------------------------------------------------

// head: the font's revision, its units per em and the style bits.
struct Head {
    static constexpr std::size_t kLength = 54;          // the whole structure
    static constexpr std::size_t kThroughRevision = 8;  // the fields through fontRevision
    static constexpr std::size_t kThroughMacStyle = 46; // ... through macStyle
    std::int32_t revision = 0;                          // fontRevision, 16.16
    unsigned unitsPerEm = 0;
    unsigned macStyle = 0;
};
Head HeadOf(const BigEndian& bytes);

// hhea: the horizontal line metrics, in font units.
struct Hhea {
    static constexpr std::size_t kLineFields = 12; // through advanceWidthMax
    int ascender = 0;
    int descender = 0;
    int lineGap = 0;
    int advanceWidthMax = 0; // as a signed 16-bit value
};
Hhea HheaOf(const BigEndian& bytes);

// OS/2: the fields the font path reads, through ulCodePageRange1.
struct Os2 {
    // The bytes of the table's fields for its version: 78 for version 0, 86 for 1, 96 for 2 to 4,
    // 100 from 5; 0 for version 0xFFFF (FreeType's mark of a table it could not read).
    static std::size_t FieldsSize(unsigned version);
    unsigned version = 0;
    int avgCharWidth = 0; // xAvgCharWidth
    unsigned weightClass = 0;
    unsigned panoseProportion = 0; // panose bProportion
    unsigned selection = 0;        // fsSelection
    unsigned firstChar = 0;        // usFirstCharIndex
    unsigned lastChar = 0;         // usLastCharIndex
    int typoAscender = 0;
    int typoDescender = 0;
    unsigned winAscent = 0;
    unsigned winDescent = 0;
    // ulCodePageRange1, for a version from 1 whose bytes hold it; 0 otherwise.
    std::uint32_t codePages = 0;
    static constexpr std::size_t kThroughCodePages = 82; // the fields through ulCodePageRange1
};
Os2 Os2Of(const BigEndian& bytes);

// post: whether the font is of fixed pitch.
struct Post {
    static constexpr std::size_t kHeaderLength = 32;
    bool fixedPitch = false; // isFixedPitch not 0
};
Post PostOf(const BigEndian& bytes);

// gasp: the header says how many ranges follow it; the ranges are (maxPPEM, flags) in table
// order.
struct Gasp {
    static constexpr std::size_t kHeaderLength = 4;
    static constexpr std::size_t kRangeLength = 4;
    unsigned version = 0;
    unsigned rangeCount = 0;
    std::vector<std::pair<unsigned, unsigned>> ranges;
};
// The header; CutShort when it does not lie inside the bytes.
Read<Gasp> GaspHeaderOf(const BigEndian& bytes);
// The header's ranges, from the bytes that follow the header; CutShort when they do not all lie
// inside.
Read<Gasp> GaspRangesOf(Gasp header, const BigEndian& ranges);

// vhea: how many long vertical metrics vmtx holds.
struct Vhea {
    static constexpr std::size_t kLength = 36; // through numOfLongVerMetrics
    unsigned longMetrics = 0;                  // numOfLongVerMetrics
};
// CutShort when the count does not lie inside the bytes.
Read<Vhea> VheaOf(const BigEndian& bytes);

// vmtx: the advance heights of the first `count` long metrics; an entry that does not lie inside
// the bytes is 0.
std::vector<std::uint16_t> VerticalAdvances(const BigEndian& vmtx, unsigned count);

// VDMX: the ratio records, each with the offset of its group, and the groups of records, each
// the extent of the glyphs at one em size.
struct VdmxRatio {
    unsigned charSet = 0; // bCharSet
    unsigned xRatio = 0;
    unsigned yStartRatio = 0;
    unsigned yEndRatio = 0;
    unsigned groupOffset = 0; // from the start of the table
};
struct VdmxRecord {
    int ppem = 0; // yPelHeight
    int yMax = 0; // pixels above the baseline
    int yMin = 0; // below it, negative
    int Cell() const { return yMax - yMin; }
};
// The ratio records and their offsets, in table order; CutShort when they do not all lie inside
// the bytes.
Read<std::vector<VdmxRatio>> VdmxRatiosOf(const BigEndian& vdmx);
// The records of the group at `offset`, in table order; CutShort when its header or its records
// do not lie inside the bytes.
Read<std::vector<VdmxRecord>> VdmxGroupAt(const BigEndian& vdmx, std::size_t offset);

// GSUB: a lookup of the lookup list, its subtables, a single substitution's coverage and output,
// and a coverage table's entries. Offsets are from the start of the table.
struct GsubLookup {
    std::size_t at = 0; // where the lookup starts
    unsigned type = 0;  // lookupType
    unsigned subtableCount = 0;
};
// Lookup `index` of the lookup list; Absent when the list has no such lookup, CutShort when the
// header, the list or the lookup's fields do not lie inside the bytes.
Read<GsubLookup> GsubLookupOf(const BigEndian& gsub, unsigned index);
// Where subtable `index` of the lookup starts; CutShort when its offset does not lie inside.
Read<std::size_t> GsubSubtableAt(const BigEndian& gsub, const GsubLookup& lookup, unsigned index);
// A single-substitution subtable: its format and where its coverage table starts.
struct SingleSubst {
    std::size_t at = 0;
    unsigned format = 0;
    std::size_t coverage = 0;
};
// CutShort when its format or coverage offset does not lie inside the bytes.
Read<SingleSubst> SingleSubstAt(const BigEndian& gsub, std::size_t at);
// The subtable's output for the glyph at `coverageIndex` of its coverage: format 1's delta
// (deltaGlyphID as an unsigned 16-bit value), format 2's substitute; Absent for another format
// or an index past format 2's substitutes, CutShort when the value does not lie inside the bytes.
Read<unsigned> SingleSubstOutput(const BigEndian& gsub, const SingleSubst& subst,
                                 unsigned coverageIndex);
// A coverage table: its format and how many entries (glyphs, or ranges) it holds.
struct Coverage {
    std::size_t at = 0;
    unsigned format = 0;
    unsigned count = 0;
};
// CutShort when its format or count does not lie inside the bytes.
Read<Coverage> CoverageAt(const BigEndian& gsub, std::size_t at);
// Entry `index` of a coverage table as a range of glyphs and the coverage index of its first: a
// format-1 glyph is a range of one; Absent for a format other than 1 and 2, CutShort when the
// entry does not lie inside the bytes.
struct CoverageRange {
    unsigned first = 0;
    unsigned last = 0;
    unsigned firstIndex = 0;
};
Read<CoverageRange> CoverageRangeOf(const BigEndian& gsub, const Coverage& coverage,
                                    unsigned index);

} // namespace standin::sfnt
