// Which font is usable, and the reading of sfnt tables through the bounded reader: as FreeType
// reads them for a face it opens (its table directory, head, hhea, OS/2, post and gasp), as the
// platform does for a face FreeType cannot open. The cases that hold each rule are listed in
// docs/rendering-rules.md.
#include "font/face/face_tables.h"

#include "sfnt/sfnt_reader.h"
#include "sfnt/sfnt_tables.h"

#include <algorithm>
#include <cstdlib>

namespace standin {
namespace {

// The tables the usability rule asks for, whichever way the face is read.
constexpr std::uint32_t kListedTables[] = {sfnt::kTagHead, sfnt::kTagHhea, sfnt::kTagOs2,
                                           sfnt::kTagName};

} // namespace

// ---- Which font is usable ----------------------------------------------------------------------
//
// Rule: the platform refuses a font whose head, hhea, OS/2 or name table is missing, of length 0
// or reaches past the end of the file, or whose name table holds no record; it takes a font whose
// tables are shorter than their directory says or whose checksums are wrong. FreeType refuses
// some more (no head, hhea, hmtx or loca that it can read), and such a font never reaches this
// test. The name records are the face's as the platform reads them (ReadNames); the tables are
// those of the directory as FreeType keeps it for the face it opens (TableAsFreeTypeOpens).

// Rule: the platform refuses a font whose OS/2 table's fields for its version (78 bytes for
// version 0, 86 for 1, 96 for 2 to 4, 100 from 5: sfnt::Os2::FieldsSize) run past the end of the
// file, counted from the table's offset whatever its directory length says. Version 0xFFFF,
// FreeType's mark of a table it could not read, asks for no fields.
FaceRead<void> Os2FieldsInFile(const sfnt::Source& source, const sfnt::TableRecord& os2) {
    std::vector<std::uint8_t> version;
    if (!source.Read(os2.offset, 2, version)) {
        return Fail(FontFault::Os2CutShort);
    }
    const std::uint64_t size = sfnt::Os2::FieldsSize(sfnt::Os2Of(sfnt::BigEndian(version)).version);
    if (os2.offset > source.Size() || size > source.Size() - os2.offset) {
        return Fail(FontFault::Os2CutShort);
    }
    return {};
}

// ---- Tables read by hand -----------------------------------------------------------------------
//
// Rule: the platform lists a font whose head, hhea, OS/2 and name tables pass the test above even
// when FreeType refuses it (no loca or hmtx, an hhea of length 0, units per em 0), and draws
// nothing with it.
// The tables of every face are read here through the bounded sfnt reader, FreeType's own reading
// followed where the platform follows it (TableAsFreeTypeOpens, Os2Reading). Rule: the
// platform reads the records that fit in the name table when its count claims more (FreeType then
// drops them all) and texts that start before the end of the record array (FreeType drops
// those).

namespace {

// The table directory of face `index` of the file, or why there is none.
FaceRead<std::vector<sfnt::TableRecord>> DirectoryOf(const sfnt::Source& source, int index) {
    const sfnt::Read<std::uint32_t> start = sfnt::FaceStart(source, index);
    if (!start) {
        return Fail(start.error() == sfnt::Fault::Absent    ? FontFault::NoSuchFace
                    : start.error() == sfnt::Fault::NotSfnt ? FontFault::NotSfnt
                                                            : FontFault::DirectoryCutShort);
    }
    sfnt::Read<std::vector<sfnt::TableRecord>> directory = sfnt::TableDirectory(source, *start);
    if (!directory) {
        return Fail(FontFault::DirectoryCutShort);
    }
    return std::move(*directory);
}

// The name records of the table, or why there are none.
FaceRead<std::vector<sfnt::NameRecord>> NamesOf(const sfnt::Source& source,
                                                const sfnt::TableRecord& name) {
    sfnt::Read<std::vector<sfnt::NameRecord>> records = sfnt::NameRecords(source, name, {});
    if (!records) {
        return Fail(FontFault::TableCutShort);
    }
    if (records->empty()) {
        return Fail(FontFault::NoNames);
    }
    return std::move(*records);
}

// The metrics from head, hhea, the OS/2 fields of its version (none: no OS/2) and post (none: no
// post FreeType reads), as FreeType reads them for the face it opens.
FaceMetrics MetricsAsFreeType(const sfnt::Head& head, const sfnt::Hhea& hhea,
                              const std::optional<sfnt::Os2>& os2, const sfnt::Post& post) {
    FaceMetrics lines;
    lines.upem = static_cast<int>(head.unitsPerEm);
    lines.hheaAscender = hhea.ascender;
    lines.hheaDescender = hhea.descender;
    lines.lineGap = hhea.lineGap;
    lines.maxAdvance = hhea.advanceWidthMax;
    lines.hasOs2 = os2.has_value();
    if (os2) {
        lines.avgCharWidth = os2->avgCharWidth;
        lines.weightClass = static_cast<int>(os2->weightClass);
        lines.panoseProportion = static_cast<int>(os2->panoseProportion);
        lines.firstChar = static_cast<int>(os2->firstChar);
        lines.lastChar = static_cast<int>(os2->lastChar);
        lines.typoAscender = os2->typoAscender;
        lines.typoDescender = os2->typoDescender;
        lines.winAscent = static_cast<int>(os2->winAscent);
        // Rule: a win descent above 32767 counts as the size of its signed value (0xFCB9 as
        // 839), as the reference sizes such a font (Courier Prime Code: usWinDescent 0xFCB9 gives
        // the text metrics of 839, not a cell of 66,494 units). The ascent was not measured so.
        lines.winDescent = std::abs(static_cast<int>(static_cast<std::int16_t>(os2->winDescent)));
    }
    lines.italic = os2 ? (os2->selection & 0x201) != 0 : (head.macStyle & 2) != 0;
    lines.fixedPitch = post.fixedPitch;
    lines.ascender = lines.hheaAscender;
    lines.descender = lines.hheaDescender;
    if (lines.ascender == 0 && lines.descender == 0 && lines.hasOs2) {
        const bool typo = lines.typoAscender != 0 || lines.typoDescender != 0;
        // FreeType's own fallback, which takes the fields as they are stored.
        lines.ascender = typo ? lines.typoAscender : static_cast<std::int16_t>(os2->winAscent);
        lines.descender =
            typo ? lines.typoDescender
                 : static_cast<std::int16_t>(-static_cast<std::int16_t>(os2->winDescent));
    }
    return lines;
}

// The gasp ranges of the table as FreeType reads it: none for a version above 1 or ranges that run
// past the end of the file (the table's directory length does not count).
std::vector<std::pair<unsigned, unsigned>> GaspAsFreeType(const sfnt::Source& source,
                                                          const sfnt::TableRecord& gasp) {
    std::vector<std::uint8_t> header;
    if (!source.Read(gasp.offset, sfnt::Gasp::kHeaderLength, header)) {
        return {};
    }
    const sfnt::Read<sfnt::Gasp> counted = sfnt::GaspHeaderOf(sfnt::BigEndian(header));
    if (!counted || counted->version > 1) {
        return {};
    }
    std::vector<std::uint8_t> bytes;
    if (!source.Read(std::uint64_t{gasp.offset} + sfnt::Gasp::kHeaderLength,
                     sfnt::Gasp::kRangeLength * counted->rangeCount, bytes)) {
        return {};
    }
    sfnt::Read<sfnt::Gasp> ranges = sfnt::GaspRangesOf(*counted, sfnt::BigEndian(bytes));
    return ranges ? std::move(ranges->ranges) : std::vector<std::pair<unsigned, unsigned>>{};
}

} // namespace

FaceRead<StyleFacts> ReadStyleFacts(const FaceTables& tables, Os2Reading reading) {
    const sfnt::Source& source = *tables.source;
    const std::vector<sfnt::TableRecord>& directory = tables.directory;
    const sfnt::TableRecord* headEntry = sfnt::FindTable(directory, sfnt::kTagHead);
    const sfnt::TableRecord* os2Entry = sfnt::FindTable(directory, sfnt::kTagOs2);
    if (headEntry == nullptr || os2Entry == nullptr) {
        return Fail(FontFault::TableAbsent);
    }
    const bool asFreeType = reading == Os2Reading::AsFreeTypeOpens;
    std::vector<std::uint8_t> headBytes;
    if (!source.Read(headEntry->offset,
                     asFreeType ? sfnt::Head::kThroughMacStyle : sfnt::Head::kThroughRevision,
                     headBytes)) {
        return Fail(FontFault::TableCutShort);
    }
    const sfnt::Head head = sfnt::HeadOf(sfnt::BigEndian(headBytes));
    StyleFacts out;
    out.revision = head.revision;
    std::vector<std::uint8_t> os2Bytes;
    if (asFreeType) {
        const sfnt::TableRecord* hheaEntry = sfnt::FindTable(directory, sfnt::kTagHhea);
        std::vector<std::uint8_t> hhea;
        if (hheaEntry == nullptr ||
            !source.Read(hheaEntry->offset, sfnt::Hhea::kLineFields, hhea)) {
            return Fail(FontFault::TableCutShort);
        }
        // Version 0xFFFF, or fields that cannot all be read, are FreeType's mark of no table.
        std::vector<std::uint8_t> version;
        const unsigned number = source.Read(os2Entry->offset, 2, version)
                                    ? sfnt::Os2Of(sfnt::BigEndian(version)).version
                                    : 0xFFFF;
        if (number == 0xFFFF ||
            !source.Read(os2Entry->offset, sfnt::Os2::FieldsSize(number), os2Bytes)) {
            os2Bytes.clear();
        }
        const sfnt::Read<sfnt::TableRecord> postEntry =
            TableAsFreeTypeOpens(directory, sfnt::kTagPost, source.Size());
        std::vector<std::uint8_t> post;
        if (!postEntry || !source.Read(postEntry->offset, sfnt::Post::kHeaderLength, post)) {
            post.clear();
        }
        const std::optional<sfnt::Os2> os2 =
            os2Bytes.empty() ? std::nullopt
                             : std::optional<sfnt::Os2>(sfnt::Os2Of(sfnt::BigEndian(os2Bytes)));
        out.faceMetrics = MetricsAsFreeType(head, sfnt::HheaOf(sfnt::BigEndian(hhea)), os2,
                                            sfnt::PostOf(sfnt::BigEndian(post)));
        if (const sfnt::Read<sfnt::TableRecord> gasp =
                TableAsFreeTypeOpens(directory, sfnt::kTagGasp, source.Size())) {
            out.faceMetrics.gaspRanges = GaspAsFreeType(source, *gasp);
        }
        if (!os2) {
            return out;
        }
    } else {
        sfnt::Read<std::vector<std::uint8_t>> within =
            sfnt::ReadTable(source, *os2Entry, sfnt::Os2::kThroughCodePages);
        if (!within) {
            return Fail(FontFault::TableCutShort);
        }
        os2Bytes = std::move(*within);
    }
    const sfnt::Os2 os2 = sfnt::Os2Of(sfnt::BigEndian(os2Bytes));
    out.selection = static_cast<std::uint16_t>(os2.selection);
    out.codePages = os2.codePages;
    return out;
}

FaceRead<FaceTables> TablesOf(const sfnt::Source& source, int index) {
    FaceRead<std::vector<sfnt::TableRecord>> directory = DirectoryOf(source, index);
    if (!directory) {
        return Fail(directory.error());
    }
    return FaceTables{&source, std::move(*directory)};
}

FaceRead<StyleFacts> ReadStyleFacts(const sfnt::Source& source, int index, Os2Reading reading) {
    const FaceRead<FaceTables> tables = TablesOf(source, index);
    if (!tables) {
        return Fail(tables.error());
    }
    return ReadStyleFacts(*tables, reading);
}

sfnt::Read<sfnt::TableRecord> TableAsFreeTypeOpens(const std::vector<sfnt::TableRecord>& directory,
                                                   std::uint32_t tag, std::uint64_t fileSize) {
    const sfnt::TableRecord* first = sfnt::FindTable(directory, tag);
    if (first == nullptr || first->length == 0 || first->offset > fileSize) {
        return Fail(sfnt::Fault::Absent);
    }
    sfnt::TableRecord table = *first;
    if (!table.InsideOf(fileSize)) {
        if (tag != sfnt::kTagHmtx && tag != sfnt::kTagVmtx) {
            return Fail(sfnt::Fault::Absent);
        }
        table.length = static_cast<std::uint32_t>((fileSize - table.offset) & ~std::uint64_t{3});
        if (table.length == 0) {
            return Fail(sfnt::Fault::Absent);
        }
    }
    return table;
}

FaceRead<void> Usable(const FaceTables& tables, const std::vector<sfnt::NameRecord>& records) {
    if (records.empty()) {
        return Fail(FontFault::NoNames);
    }
    const sfnt::Source& source = *tables.source;
    for (const std::uint32_t tag : kListedTables) {
        const sfnt::Read<sfnt::TableRecord> table =
            TableAsFreeTypeOpens(tables.directory, tag, source.Size());
        if (!table) {
            return Fail(FontFault::TableAbsent);
        }
        // The table's last byte must still be readable.
        std::vector<std::uint8_t> last;
        if (!source.Read(std::uint64_t{table->offset} + table->length - 1, 1, last)) {
            return Fail(FontFault::TableCutShort);
        }
    }
    return {};
}

FaceRead<void> Os2FieldsInFile(const FaceTables& tables) {
    const sfnt::TableRecord* os2 = sfnt::FindTable(tables.directory, sfnt::kTagOs2);
    if (os2 == nullptr) {
        return Fail(FontFault::TableAbsent);
    }
    return Os2FieldsInFile(*tables.source, *os2);
}

FaceRead<std::vector<sfnt::NameRecord>> ReadNames(const FaceTables& tables) {
    const sfnt::TableRecord* name = sfnt::FindTable(tables.directory, sfnt::kTagName);
    if (name == nullptr) {
        return Fail(FontFault::TableAbsent);
    }
    return NamesOf(*tables.source, *name);
}

FaceRead<std::vector<sfnt::NameRecord>> ReadNames(const sfnt::Source& source, int index) {
    const FaceRead<FaceTables> tables = TablesOf(source, index);
    if (!tables) {
        return Fail(tables.error());
    }
    return ReadNames(*tables);
}

FaceRead<FaceTables> ListedByHand(const sfnt::Source& source, std::uint32_t start) {
    sfnt::Read<std::vector<sfnt::TableRecord>> directory = sfnt::TableDirectory(source, start);
    if (!directory) {
        return Fail(FontFault::DirectoryCutShort);
    }
    const std::uint64_t size = source.Size();
    for (const std::uint32_t tag : kListedTables) {
        const sfnt::TableRecord* table = sfnt::FindTable(*directory, tag);
        if (table == nullptr) {
            return Fail(FontFault::TableAbsent);
        }
        // (An hhea of length 0 is taken: only FreeType refuses it.)
        if (table->length == 0 && tag != sfnt::kTagHhea) {
            return Fail(FontFault::TableEmpty);
        }
        if (!table->InsideOf(size)) {
            return Fail(FontFault::TableCutShort);
        }
    }
    if (const FaceRead<void> fields =
            Os2FieldsInFile(source, *sfnt::FindTable(*directory, sfnt::kTagOs2));
        !fields) {
        return Fail(fields.error());
    }
    if (sfnt::FindTable(*directory, sfnt::kTagHead)->length < sfnt::Head::kLength) {
        return Fail(FontFault::HeadShort); // a head shorter than its structure is refused
    }
    return FaceTables{&source, std::move(*directory)};
}

std::uint32_t TableLength(const FaceTables& tables, std::uint32_t tag) {
    if (tables.source == nullptr) {
        return 0;
    }
    const sfnt::Read<sfnt::TableRecord> table =
        TableAsFreeTypeOpens(tables.directory, tag, tables.source->Size());
    return table ? table->length : 0;
}

FaceRead<std::vector<std::uint8_t>> ReadableTable(const FaceTables& tables, std::uint32_t tag,
                                                  std::size_t limit) {
    if (tables.source == nullptr) {
        return Fail(FontFault::NoSuchTable);
    }
    const sfnt::Read<sfnt::TableRecord> table =
        TableAsFreeTypeOpens(tables.directory, tag, tables.source->Size());
    if (!table) {
        return Fail(FontFault::NoSuchTable);
    }
    // The bytes up to where the file ends now, when it was cut after the face was opened.
    std::vector<std::uint8_t> bytes(std::min<std::size_t>({table->length, limit, sfnt::kMaxRead}));
    bytes.resize(tables.source->ReadAt(table->offset, bytes.data(), bytes.size()));
    if (bytes.empty()) {
        return Fail(FontFault::TableUnreadable);
    }
    return bytes;
}

} // namespace standin
