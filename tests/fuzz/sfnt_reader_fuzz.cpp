// Fuzz target: the bounded sfnt reader over bytes. Each input is a font file (a single font or a
// collection): its faces, table directories and name records are read, and wherever FreeType
// opens a face, the records FreeType gives (FT_Get_Sfnt_Name) must be exactly the reader's
// records that FreeType's stricter rule keeps: a record array that fits the name table whole,
// texts that are not empty and lie between the record array and the end of the table.
#include "sfnt/sfnt_reader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace standin::sfnt;

// Faces compared with FreeType per input: each costs FreeType a whole face load.
constexpr std::size_t kFacesCompared = 4;

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) {
            std::abort();
        }
        return made;
    }();
    return library;
}

[[noreturn]] void Mismatch(const char* what, std::size_t face, std::size_t record) {
    std::fprintf(stderr, "sfnt reader and FreeType differ: %s (face %zu, record %zu)\n", what, face,
                 record);
    std::abort();
}

// The name table FreeType takes: the first directory entry of the tag that lies inside the file
// (a later duplicate is dropped), if it is not empty.
const TableRecord* FreeTypesName(const std::vector<TableRecord>& directory, std::uint64_t size) {
    for (const TableRecord& table : directory) {
        if (table.tag == Tag('n', 'a', 'm', 'e') && table.InsideOf(size)) {
            return table.length != 0 ? &table : nullptr;
        }
    }
    return nullptr;
}

void CompareWithFreeType(const std::uint8_t* data, std::size_t size, const Source& source,
                         std::size_t index, std::uint32_t start) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(Library(), data, static_cast<FT_Long>(size), static_cast<FT_Long>(index),
                           &face) != 0) {
        return;
    }
    struct Done {
        FT_Face face;
        ~Done() { FT_Done_Face(face); }
    } done{face};
    if (!FT_IS_SFNT(face)) {
        return;
    }
    const Read<std::vector<TableRecord>> directory = TableDirectory(source, start);
    if (!directory) {
        return;
    }
    std::vector<NameRecord> kept;
    const TableRecord* name = FreeTypesName(*directory, size);
    if (name != nullptr) {
        std::vector<std::uint8_t> header;
        if (!source.Read(name->offset, 6, header)) {
            return;
        }
        const BigEndian be(header);
        const unsigned format = be.U16Or(0, 0);
        const unsigned count = be.U16Or(2, 0);
        const std::uint64_t storageStart = std::uint64_t{name->offset} + 6 + 12 * count;
        const std::uint64_t end = std::uint64_t{name->offset} + name->length;
        if (format != 0 || count > kMaxNameRecords || name->length < 6) {
            // Language-tag records, more than the reader keeps, or a table shorter than its
            // header (which the reader refuses and FreeType reads as holding no record: either
            // way the face has no names and is not usable): not compared.
            return;
        }
        Read<std::vector<NameRecord>> records = NameRecords(source, *name, {});
        if (!records) {
            Mismatch("a name table FreeType reads is refused", index, 0);
        }
        if (storageStart <= end) {
            for (NameRecord& record : *records) {
                if (!record.text.empty() && record.textOffset >= storageStart &&
                    record.textOffset <= end && record.text.size() <= end - record.textOffset) {
                    kept.push_back(std::move(record));
                }
            }
        }
    }
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    if (count != kept.size()) {
        Mismatch("record count", index, count);
    }
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName theirs{};
        if (FT_Get_Sfnt_Name(face, i, &theirs) != 0) {
            Mismatch("FreeType cannot give a record it counts", index, i);
        }
        const NameRecord& ours = kept[i];
        if (theirs.platform_id != ours.platformId || theirs.encoding_id != ours.encodingId ||
            theirs.language_id != ours.languageId || theirs.name_id != ours.nameId) {
            Mismatch("record identifiers", index, i);
        }
        if (theirs.string_len != ours.text.size() ||
            !std::equal(ours.text.begin(), ours.text.end(), theirs.string)) {
            Mismatch("record text", index, i);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemorySource source(data, size);
    const Read<std::vector<std::uint32_t>> read = FaceOffsets(source);
    const std::vector<std::uint32_t> faces = read ? *read : std::vector<std::uint32_t>{};
    if (faces.size() > kMaxFacesPerCollection) {
        std::abort();
    }
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Read<std::vector<TableRecord>> directory = TableDirectory(source, faces[i]);
        if (!directory) {
            continue;
        }
        for (const std::uint32_t tag : {Tag('h', 'e', 'a', 'd'), Tag('O', 'S', '/', '2')}) {
            if (const TableRecord* table = FindTable(*directory, tag)) {
                const Read<std::vector<std::uint8_t>> bytes = ReadTable(source, *table, 100);
                if (bytes && bytes->size() > 100) {
                    std::abort();
                }
            }
        }
        if (const TableRecord* name = FindTable(*directory, Tag('n', 'a', 'm', 'e'))) {
            const Read<std::vector<NameRecord>> names = NameRecords(source, *name, {1, 4});
            const std::vector<NameRecord> records = names ? *names : std::vector<NameRecord>{};
            for (const NameRecord& record : records) {
                if (record.nameId != 1 && record.nameId != 4) {
                    std::abort();
                }
            }
        }
        if (i < kFacesCompared) {
            CompareWithFreeType(data, size, source, i, faces[i]);
        }
    }
    return 0;
}
