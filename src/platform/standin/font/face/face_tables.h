// The usability rule and the reading of sfnt tables through the bounded reader (face_tables.cpp).
#pragma once

#include "font/font_outcome.h"
#include "sfnt/expected.h"
#include "sfnt/sfnt_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace standin {

// What the size rule, the text metrics and the rendering take of a face FreeType opens, from its
// head, hhea, OS/2, post and gasp read as FreeType reads them (face_tables.cpp ReadStyleFacts), in
// font units.
struct FaceMetrics {
    int upem = 0;      // head.unitsPerEm
    int ascender = 0;  // hhea's ascender, or when it and the descender are 0, OS/2's typo
    int descender = 0; // ascender (else win ascent), and the descender likewise, negative
    int lineGap = 0;   // hhea.lineGap
    int hheaAscender = 0;
    int hheaDescender = 0;
    int maxAdvance = 0;  // hhea.advanceWidthMax, as a signed 16-bit value
    bool hasOs2 = false; // false for an OS/2 of version 0xFFFF or whose fields cannot be read
    int winAscent = 0;
    int winDescent = 0;
    int typoAscender = 0;
    int typoDescender = 0;
    int avgCharWidth = 0; // xAvgCharWidth
    int weightClass = 0;
    int firstChar = 0;       // usFirstCharIndex
    int lastChar = 0;        // usLastCharIndex
    bool italic = false;     // OS/2 fsSelection bit 0 or 9, or without OS/2 head macStyle bit 1
    bool fixedPitch = false; // post isFixedPitch

    // OS/2 panose bProportion (9: monospaced); 0 without OS/2.
    int panoseProportion = 0;
    // gasp: the ranges' (maxPPEM, flags) in table order; none without a table FreeType reads (of
    // a version above 1, or whose ranges run past the end of the file).
    std::vector<std::pair<unsigned, unsigned>> gaspRanges;

    // The gasp flags at `ppem`: those of the first range reaching it; none without a table or a
    // range reaching it.
    std::optional<unsigned> GaspFlags(unsigned ppem) const {
        for (const auto& [maxPpem, flags] : gaspRanges) {
            if (ppem <= maxPpem) {
                return flags;
            }
        }
        return std::nullopt;
    }
};

// The tables of a face FreeType opens are its file (owned by the open face, so valid while the
// face is) and its table directory, looked up as FreeType keeps it (TableAsFreeTypeOpens).
using FaceTables = sfnt::FaceTables;
// The tables of face `index` of the file; the reason when its directory cannot be read.
FaceRead<FaceTables> TablesOf(const sfnt::Source& source, int index);

// Whether the platform would list the face (its head, hhea, OS/2 and name tables), with its
// name records as the platform reads them; the reason when it would not.
FaceRead<void> Usable(const FaceTables& tables, const std::vector<sfnt::NameRecord>& records);
// The directory entry of a table as FreeType keeps it for a face it opens: the first entry of the
// tag; Absent when it has length 0 or reaches past the end of a file of `fileSize` bytes, but an
// hmtx or vmtx reaching past the end is cut to the whole 4-byte words before it.
sfnt::Read<sfnt::TableRecord> TableAsFreeTypeOpens(const std::vector<sfnt::TableRecord>& directory,
                                                   std::uint32_t tag, std::uint64_t fileSize);
// Whether the fields of the OS/2 table's version lie inside the file, from the table's offset
// whatever its directory length (of a face's tables: TableAbsent when it has no OS/2).
FaceRead<void> Os2FieldsInFile(const sfnt::Source& source, const sfnt::TableRecord& os2);
FaceRead<void> Os2FieldsInFile(const FaceTables& tables);
// How a face's OS/2 table is read.
enum class Os2Reading {
    // The bytes inside the table's directory length: a face read by hand.
    WithinDirectoryLength,
    // As FreeType reads the table of a face it opens, which the platform follows for such a face:
    // the fields of the table's version from its offset, whatever its directory length; none for
    // version 0xFFFF or fields it cannot read.
    AsFreeTypeOpens,
};
// What the choice of a face takes of its head and OS/2 tables, with the line metrics when they
// are read as FreeType reads them.
struct StyleFacts {
    std::int32_t revision = 0;   // head.fontRevision, 16.16
    std::uint16_t selection = 0; // OS/2 fsSelection
    std::uint32_t codePages = 0; // OS/2 ulCodePageRange1 (0 before OS/2 version 1)
    FaceMetrics faceMetrics;     // read as FreeType reads them only
};
// The revision (head), style bits and code pages (OS/2) of a face (its tables, or face `index` of
// the file), its OS/2 read as `reading` says, with the line metrics (head, hhea, OS/2) when read
// as FreeType reads them; the reason when its head, hhea or OS/2 cannot be read.
FaceRead<StyleFacts> ReadStyleFacts(const FaceTables& tables, Os2Reading reading);
FaceRead<StyleFacts> ReadStyleFacts(const sfnt::Source& source, int index, Os2Reading reading);
// The name records of a face (its tables, or face `index` of the file), as the platform reads
// them (through the bounded sfnt reader, not FreeType); the reason when it has none.
FaceRead<std::vector<sfnt::NameRecord>> ReadNames(const FaceTables& tables);
FaceRead<std::vector<sfnt::NameRecord>> ReadNames(const sfnt::Source& source, int index);
// The tables of the face at `start` of the file read by hand when the platform would list it
// (the usability rule over its table directory); the reason when it would not.
FaceRead<FaceTables> ListedByHand(const sfnt::Source& source, std::uint32_t start);
// The length of a table by its directory entry as FreeType keeps it; 0 when the face has none.
std::uint32_t TableLength(const FaceTables& tables, std::uint32_t tag);
// The bytes of a table by its directory entry as FreeType keeps it, read through the face's file:
// the whole table, or its first `limit` bytes when it is longer (no caller uses more, and a table
// may claim gigabytes of a sparse file), or, when the file was cut after the face was opened, the
// part before the end (never empty); NoSuchTable or TableUnreadable when there are none. `limit`
// is at most sfnt::kMaxRead, the bounded reader's cap on one read.
FaceRead<std::vector<std::uint8_t>> ReadableTable(const FaceTables& tables, std::uint32_t tag,
                                                  std::size_t limit = sfnt::kMaxRead);

} // namespace standin
