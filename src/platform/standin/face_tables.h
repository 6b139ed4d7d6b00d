// The usability rule and the reading of sfnt tables through the bounded reader (face_tables.cpp).
#pragma once

#include "expected.h"
#include "face_facts.h"
#include "sfnt_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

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
// The bytes of an OS/2 table's fields for its version (0 for version 0xFFFF).
std::size_t Os2FieldsSize(unsigned version);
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
// The revision (head), style bits and code pages (OS/2) of a face (its tables, or face `index` of
// the file), its OS/2 read as `reading` says, into `out`, with the line metrics (head, hhea,
// OS/2) when read as FreeType reads them; the reason when its head, hhea or OS/2 cannot be read.
FaceRead<void> ReadStyleFacts(const FaceTables& tables, Os2Reading reading, FaceFacts& out);
FaceRead<void> ReadStyleFacts(const sfnt::Source& source, int index, Os2Reading reading,
                              FaceFacts& out);
// The name records of a face (its tables, or face `index` of the file), as the platform reads
// them (through the bounded sfnt reader, not FreeType), into `out`; the reason when it has none
// (`out` then holds none).
FaceRead<void> ReadNames(const FaceTables& tables, FaceFacts& out);
FaceRead<void> ReadNames(const sfnt::Source& source, int index, FaceFacts& out);
// The face at `start` of the file read by hand when the platform would list it (the usability
// rule over its table directory), with its revision, style bits, code pages and names; the
// reason when it would not.
FaceRead<FaceFacts> ReadFaceByHand(const sfnt::Source& source, std::uint32_t start);
// The length of a table by its directory entry as FreeType keeps it; 0 when the face has none.
std::uint32_t TableLength(const FaceTables& tables, std::uint32_t tag);
// Why a table has no bytes to read.
enum class TableMiss {
    Absent,          // the face has no such table (FreeType drops some damaged entries too)
    NothingReadable, // the table has length 0, or none of its bytes can be read
};
// A few words for a miss, for the debug output.
const char* Describe(TableMiss miss);
// The bytes of a table by its directory entry as FreeType keeps it, read through the face's file:
// the whole table, or its first `limit` bytes when it is longer (no caller uses more, and a table
// may claim gigabytes of a sparse file), or, when the file was cut after the face was opened, the
// part before the end (never empty); the miss when there are none. `limit` is at most
// sfnt::kMaxRead, the bounded reader's cap on one read.
Expected<std::vector<std::uint8_t>, TableMiss>
ReadableTable(const FaceTables& tables, std::uint32_t tag, std::size_t limit = sfnt::kMaxRead);

} // namespace standin
