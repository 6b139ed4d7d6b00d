// Which font is usable, and the reading of sfnt tables through the bounded reader: as FreeType
// reads them for a face it opens (its table directory, head, hhea, OS/2, post and gasp), as the
// platform does for a face FreeType cannot open. The cases that hold each rule are listed in
// docs/rendering-rules.md.
#include "face_tables.h"

#include "sfnt_reader.h"

#include FT_TRUETYPE_TAGS_H

#include <algorithm>

namespace standin {
namespace {

// The length of the head table's structure.
constexpr std::size_t kHeadLength = 54;

// The tables the usability rule asks for, whichever way the face is read.
constexpr std::uint32_t kListedTables[] = {TTAG_head, TTAG_hhea, TTAG_OS2, TTAG_name};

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
// version 0, 86 for 1, 96 for 2 to 4, 100 from 5) run past the end of the file, counted from the
// table's offset whatever its directory length says. Version 0xFFFF, FreeType's mark of a table it
// could not read, asks for no fields.
std::size_t Os2FieldsSize(unsigned version) {
    if (version == 0xFFFF) {
        return 0;
    }
    return version == 0 ? 78 : version == 1 ? 86 : version <= 4 ? 96 : 100;
}

FaceRead<void> Os2FieldsInFile(const sfnt::Source& source, const sfnt::TableRecord& os2) {
    std::vector<std::uint8_t> version;
    if (!source.Read(os2.offset, 2, version)) {
        return Fail(FontFault::Os2CutShort);
    }
    const std::uint64_t size = Os2FieldsSize(sfnt::BigEndian(version).U16Or(0, 0));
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
FaceRead<void> ReadNames(const sfnt::Source& source, const sfnt::TableRecord& name,
                         FaceFacts& out) {
    sfnt::Read<std::vector<sfnt::NameRecord>> records = sfnt::NameRecords(source, name, {});
    out.records = records ? std::move(*records) : std::vector<sfnt::NameRecord>{};
    if (!records) {
        return Fail(FontFault::TableCutShort);
    }
    if (out.records.empty()) {
        return Fail(FontFault::NoNames);
    }
    return {};
}

// The metrics from head, hhea, the OS/2 fields of its version (none: no OS/2) and post (none: no
// post FreeType reads), as FreeType reads them for the face it opens.
FaceMetrics MetricsAsFreeType(const sfnt::BigEndian& head, const sfnt::BigEndian& hhea,
                              const sfnt::BigEndian& os2, const sfnt::BigEndian& post) {
    const auto s16 = [](const sfnt::BigEndian& view, std::size_t at) {
        return static_cast<int>(static_cast<std::int16_t>(view.U16Or(at, 0)));
    };
    const auto u16 = [](const sfnt::BigEndian& view, std::size_t at) {
        return static_cast<int>(view.U16Or(at, 0));
    };
    FaceMetrics lines;
    lines.upem = u16(head, 18);
    lines.hheaAscender = s16(hhea, 4);
    lines.hheaDescender = s16(hhea, 6);
    lines.lineGap = s16(hhea, 8);
    lines.maxAdvance = s16(hhea, 10);
    lines.hasOs2 = os2.Size() != 0;
    if (lines.hasOs2) {
        lines.avgCharWidth = s16(os2, 2);
        lines.weightClass = u16(os2, 4);
        lines.panoseProportion = u16(os2, 34) & 0xFF;
        lines.firstChar = u16(os2, 64);
        lines.lastChar = u16(os2, 66);
        lines.typoAscender = s16(os2, 68);
        lines.typoDescender = s16(os2, 70);
        lines.winAscent = u16(os2, 74);
        lines.winDescent = u16(os2, 76);
    }
    lines.italic = lines.hasOs2 ? (os2.U16Or(62, 0) & 0x201) != 0 : (head.U16Or(44, 0) & 2) != 0;
    lines.fixedPitch = post.U32Or(12, 0) != 0;
    lines.ascender = lines.hheaAscender;
    lines.descender = lines.hheaDescender;
    if (lines.ascender == 0 && lines.descender == 0 && lines.hasOs2) {
        const bool typo = lines.typoAscender != 0 || lines.typoDescender != 0;
        lines.ascender = typo ? lines.typoAscender : static_cast<std::int16_t>(lines.winAscent);
        lines.descender =
            typo ? lines.typoDescender
                 : static_cast<std::int16_t>(-static_cast<std::int16_t>(lines.winDescent));
    }
    return lines;
}

// The gasp ranges of the table as FreeType reads it: none for a version above 1 or ranges that run
// past the end of the file (the table's directory length does not count).
std::vector<std::pair<unsigned, unsigned>> GaspAsFreeType(const sfnt::Source& source,
                                                          const sfnt::TableRecord& gasp) {
    std::vector<std::uint8_t> header;
    if (!source.Read(gasp.offset, 4, header) || sfnt::BigEndian(header).U16Or(0, 0) > 1) {
        return {};
    }
    const std::size_t count = sfnt::BigEndian(header).U16Or(2, 0);
    std::vector<std::uint8_t> bytes;
    if (!source.Read(std::uint64_t{gasp.offset} + 4, 4 * count, bytes)) {
        return {};
    }
    const sfnt::BigEndian ranges(bytes);
    std::vector<std::pair<unsigned, unsigned>> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = {ranges.U16Or(4 * i, 0), ranges.U16Or(4 * i + 2, 0)};
    }
    return out;
}

// The revision, style bits and code pages of the face whose table directory is `directory`.
FaceRead<void> ReadStyleFacts(const sfnt::Source& source,
                              const std::vector<sfnt::TableRecord>& directory, Os2Reading reading,
                              FaceFacts& out) {
    const sfnt::TableRecord* headEntry = sfnt::FindTable(directory, TTAG_head);
    const sfnt::TableRecord* os2Entry = sfnt::FindTable(directory, TTAG_OS2);
    if (headEntry == nullptr || os2Entry == nullptr) {
        return Fail(FontFault::TableAbsent);
    }
    const bool asFreeType = reading == Os2Reading::AsFreeTypeOpens;
    std::vector<std::uint8_t> head;
    if (!source.Read(headEntry->offset, asFreeType ? 46 : 8, head)) {
        return Fail(FontFault::TableCutShort);
    }
    const sfnt::BigEndian headView(head);
    out.revision = static_cast<FT_Fixed>(static_cast<std::int32_t>(headView.U32Or(4, 0)));
    std::vector<std::uint8_t> os2;
    if (asFreeType) {
        const sfnt::TableRecord* hheaEntry = sfnt::FindTable(directory, TTAG_hhea);
        std::vector<std::uint8_t> hhea;
        if (hheaEntry == nullptr || !source.Read(hheaEntry->offset, 12, hhea)) {
            return Fail(FontFault::TableCutShort);
        }
        // Version 0xFFFF, or fields that cannot all be read, are FreeType's mark of no table.
        std::vector<std::uint8_t> version;
        const unsigned number = source.Read(os2Entry->offset, 2, version)
                                    ? sfnt::BigEndian(version).U16Or(0, 0xFFFF)
                                    : 0xFFFF;
        if (number == 0xFFFF || !source.Read(os2Entry->offset, Os2FieldsSize(number), os2)) {
            os2.clear();
        }
        const sfnt::Read<sfnt::TableRecord> postEntry =
            TableAsFreeTypeOpens(directory, TTAG_post, source.Size());
        std::vector<std::uint8_t> post;
        if (!postEntry || !source.Read(postEntry->offset, 32, post)) {
            post.clear();
        }
        out.faceMetrics = MetricsAsFreeType(headView, sfnt::BigEndian(hhea), sfnt::BigEndian(os2),
                                            sfnt::BigEndian(post));
        if (const sfnt::Read<sfnt::TableRecord> gasp =
                TableAsFreeTypeOpens(directory, TTAG_gasp, source.Size())) {
            out.faceMetrics.gaspRanges = GaspAsFreeType(source, *gasp);
        }
        if (os2.empty()) {
            out.selection = 0;
            out.codePages = 0;
            return {};
        }
    } else {
        sfnt::Read<std::vector<std::uint8_t>> within = sfnt::ReadTable(source, *os2Entry, 82);
        if (!within) {
            return Fail(FontFault::TableCutShort);
        }
        os2 = std::move(*within);
    }
    const sfnt::BigEndian os2View(os2);
    out.selection = static_cast<FT_UShort>(os2View.U16Or(62, 0));
    out.codePages = os2.size() >= 82 && os2View.U16Or(0, 0) >= 1 ? os2View.U32Or(78, 0) : 0;
    return {};
}

} // namespace

FaceRead<FaceTables> TablesOf(const sfnt::Source& source, int index) {
    FaceRead<std::vector<sfnt::TableRecord>> directory = DirectoryOf(source, index);
    if (!directory) {
        return Fail(directory.error());
    }
    return FaceTables{&source, std::move(*directory)};
}

FaceRead<void> ReadStyleFacts(const FaceTables& tables, Os2Reading reading, FaceFacts& out) {
    return ReadStyleFacts(*tables.source, tables.directory, reading, out);
}

FaceRead<void> ReadStyleFacts(const sfnt::Source& source, int index, Os2Reading reading,
                              FaceFacts& out) {
    const FaceRead<FaceTables> tables = TablesOf(source, index);
    if (!tables) {
        return Fail(tables.error());
    }
    return ReadStyleFacts(*tables, reading, out);
}

sfnt::Read<sfnt::TableRecord> TableAsFreeTypeOpens(const std::vector<sfnt::TableRecord>& directory,
                                                   std::uint32_t tag, std::uint64_t fileSize) {
    const sfnt::TableRecord* first = sfnt::FindTable(directory, tag);
    if (first == nullptr || first->length == 0 || first->offset > fileSize) {
        return Fail(sfnt::Fault::Absent);
    }
    sfnt::TableRecord table = *first;
    if (!table.InsideOf(fileSize)) {
        if (tag != TTAG_hmtx && tag != TTAG_vmtx) {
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
    const sfnt::TableRecord* os2 = sfnt::FindTable(tables.directory, TTAG_OS2);
    if (os2 == nullptr) {
        return Fail(FontFault::TableAbsent);
    }
    return Os2FieldsInFile(*tables.source, *os2);
}

FaceRead<void> ReadNames(const FaceTables& tables, FaceFacts& out) {
    const sfnt::TableRecord* name = sfnt::FindTable(tables.directory, TTAG_name);
    if (name == nullptr) {
        out.records.clear();
        return Fail(FontFault::TableAbsent);
    }
    return ReadNames(*tables.source, *name, out);
}

FaceRead<void> ReadNames(const sfnt::Source& source, int index, FaceFacts& out) {
    const FaceRead<FaceTables> tables = TablesOf(source, index);
    if (!tables) {
        out.records.clear();
        return Fail(tables.error());
    }
    return ReadNames(*tables, out);
}

FaceRead<FaceFacts> ReadFaceByHand(const sfnt::Source& source, std::uint32_t start) {
    const sfnt::Read<std::vector<sfnt::TableRecord>> directory =
        sfnt::TableDirectory(source, start);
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
        if (table->length == 0 && tag != TTAG_hhea) {
            return Fail(FontFault::TableEmpty);
        }
        if (!table->InsideOf(size)) {
            return Fail(FontFault::TableCutShort);
        }
    }
    if (const FaceRead<void> fields =
            Os2FieldsInFile(source, *sfnt::FindTable(*directory, TTAG_OS2));
        !fields) {
        return Fail(fields.error());
    }
    if (sfnt::FindTable(*directory, TTAG_head)->length < kHeadLength) {
        return Fail(FontFault::HeadShort); // a head shorter than its structure is refused
    }
    FaceFacts out;
    // Code pages only within the table's directory length: the two readings of the OS/2 table
    // differ only for one whose directory length is short of its fields.
    if (const FaceRead<void> style =
            ReadStyleFacts(source, *directory, Os2Reading::WithinDirectoryLength, out);
        !style) {
        return Fail(style.error());
    }
    if (const FaceRead<void> names =
            ReadNames(source, *sfnt::FindTable(*directory, TTAG_name), out);
        !names) {
        return Fail(names.error());
    }
    return out;
}

const char* Describe(TableMiss miss) {
    return miss == TableMiss::Absent ? "absent" : "nothing readable";
}

std::uint32_t TableLength(const FaceTables& tables, std::uint32_t tag) {
    if (tables.source == nullptr) {
        return 0;
    }
    const sfnt::Read<sfnt::TableRecord> table =
        TableAsFreeTypeOpens(tables.directory, tag, tables.source->Size());
    return table ? table->length : 0;
}

Expected<std::vector<std::uint8_t>, TableMiss> ReadableTable(const FaceTables& tables,
                                                             std::uint32_t tag, std::size_t limit) {
    if (tables.source == nullptr) {
        return Fail(TableMiss::Absent);
    }
    const sfnt::Read<sfnt::TableRecord> table =
        TableAsFreeTypeOpens(tables.directory, tag, tables.source->Size());
    if (!table) {
        return Fail(TableMiss::Absent);
    }
    // The bytes up to where the file ends now, when it was cut after the face was opened.
    std::vector<std::uint8_t> bytes(std::min<std::size_t>({table->length, limit, sfnt::kMaxRead}));
    bytes.resize(tables.source->ReadAt(table->offset, bytes.data(), bytes.size()));
    if (bytes.empty()) {
        return Fail(TableMiss::NothingReadable);
    }
    return bytes;
}

} // namespace standin
