// Which font is usable, and the reading of sfnt tables: through FreeType for an open face, by
// hand for a face FreeType cannot open.
#include "font_parts.h"

#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace standin {
namespace {

// The length of a table by its directory entry; 0 when the face has none.
FT_ULong TableLength(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) {
        return 0;
    }
    return length;
}

// True when the table's byte at `at` lies inside the file.
bool ByteReadable(FT_Face face, FT_ULong tag, FT_ULong at) {
    FT_Byte byte = 0;
    FT_ULong one = 1;
    return FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(at), &byte, &one) == 0;
}

// The length of the head table's structure.
constexpr std::size_t kHeadLength = 54;

} // namespace

const TT_OS2* Os2Of(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    return os2 != nullptr && os2->version != 0xFFFF ? os2 : nullptr;
}

// ---- Which font is usable ----------------------------------------------------------------------
//
// Rule: the platform refuses a font whose head, hhea, OS/2 or name table is missing, of length 0
// or reaches past the end of the file, or whose name table holds no record; it takes a font whose
// tables are shorter than their directory says or whose checksums are wrong (face variants
// "name-missing", "OS2-past-end", "name-empty", "OS2-short", "head-checksum"). FreeType refuses
// some more (no head, hhea, hmtx or loca that it can read), and such a font never reaches this
// test.
bool Usable(FT_Face face) {
    if (FT_Get_Sfnt_Name_Count(face) == 0) {
        return false;
    }
    const FT_ULong fileSize = face->stream != nullptr ? face->stream->size : 0;
    for (const FT_ULong tag : {TTAG_head, TTAG_hhea, TTAG_OS2, TTAG_name}) {
        const FT_ULong length = TableLength(face, tag);
        // The table's last byte must lie inside the file.
        if (length == 0 || length > fileSize || !ByteReadable(face, tag, length - 1)) {
            return false;
        }
    }
    return true;
}

// ---- Fonts FreeType cannot open ---------------------------------------------------------------
//
// Rule: the platform lists a font whose head, hhea, OS/2 and name tables pass the test above even
// when FreeType refuses it (no loca or hmtx, an hhea of length 0, units per em 0), and draws
// nothing with it (face variants "loca-missing", "hhea-empty", "unopenable-before-working").
// fontconfig does not list such a file, so the font directories are searched for the files it left
// out (font_catalogue.cpp), and their table directory and name records are read here: FreeType
// offers no way to read the tables of a face it cannot open.

std::uint32_t BigEndian(const std::vector<FT_Byte>& data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | data[at + static_cast<std::size_t>(i)];
    }
    return value;
}

bool ReadUnopenedFace(const std::vector<FT_Byte>& data, std::size_t start, FaceFacts& out) {
    if (start + 12 > data.size()) {
        return false;
    }
    const std::size_t tables = BigEndian(data, start + 4, 2);
    if (start + 12 + 16 * tables > data.size()) {
        return false;
    }
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> found; // tag: offset, length
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t at = start + 12 + 16 * i;
        found[BigEndian(data, at, 4)] = {BigEndian(data, at + 8, 4), BigEndian(data, at + 12, 4)};
    }
    for (const std::uint32_t tag : {TTAG_head, TTAG_hhea, TTAG_OS2, TTAG_name}) {
        const auto it = found.find(tag);
        // (An hhea of length 0 is taken: only FreeType refuses it.)
        if (it == found.end() || (it->second.second == 0 && tag != TTAG_hhea) ||
            it->second.first > data.size() || it->second.second > data.size() - it->second.first) {
            return false;
        }
    }
    const auto [head, headLength] = found[TTAG_head];
    if (headLength < kHeadLength) {
        return false; // shorter than its structure: refused
    }
    const auto [os2, os2Length] = found[TTAG_OS2];
    const auto [name, nameLength] = found[TTAG_name];
    out.revision = static_cast<FT_Fixed>(static_cast<std::int32_t>(BigEndian(data, head + 4, 4)));
    if (os2Length >= 64) {
        out.selection = static_cast<FT_UShort>(BigEndian(data, os2 + 62, 2));
    }
    if (os2Length >= 82 && BigEndian(data, os2, 2) >= 1) {
        out.codePages = BigEndian(data, os2 + 78, 4);
    }
    if (nameLength < 6) {
        return false;
    }
    const std::size_t count = BigEndian(data, name + 2, 2);
    const std::size_t strings = name + BigEndian(data, name + 4, 2);
    for (std::size_t i = 0; i < count && name + 6 + 12 * (i + 1) <= name + nameLength; ++i) {
        const std::size_t at = name + 6 + 12 * i;
        const std::size_t length = BigEndian(data, at + 8, 2);
        const std::size_t offset = strings + BigEndian(data, at + 10, 2);
        if (offset > data.size() || length > data.size() - offset) {
            continue;
        }
        FT_SfntName record{};
        record.platform_id = static_cast<FT_UShort>(BigEndian(data, at, 2));
        record.encoding_id = static_cast<FT_UShort>(BigEndian(data, at + 2, 2));
        record.language_id = static_cast<FT_UShort>(BigEndian(data, at + 4, 2));
        record.name_id = static_cast<FT_UShort>(BigEndian(data, at + 6, 2));
        out.strings.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                 data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        record.string_len = static_cast<FT_UInt>(length);
        out.records.push_back(record);
    }
    for (std::size_t i = 0; i < out.records.size(); ++i) {
        out.records[i].string = out.strings[i].data();
    }
    out.recordsRead = true;
    return !out.records.empty();
}

std::vector<FaceFacts> ReadUnopenedFile(const std::string& path) {
    std::vector<FaceFacts> faces;
    std::ifstream in(path, std::ios::binary);
    const std::vector<FT_Byte> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (data.size() < 12) {
        return faces;
    }
    std::vector<std::size_t> starts;
    if (BigEndian(data, 0, 4) == TTAG_ttcf) {
        const std::size_t count = BigEndian(data, 8, 4);
        for (std::size_t i = 0; i < count && 12 + 4 * (i + 1) <= data.size(); ++i) {
            starts.push_back(BigEndian(data, 12 + 4 * i, 4));
        }
    } else {
        starts.push_back(0);
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        FaceFacts face;
        face.file = FaceFile{path, static_cast<int>(i)};
        face.readByHand = true;
        if (ReadUnopenedFace(data, starts[i], face)) {
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

bool LooksLikeSfnt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[4] = {};
    if (!in.read(reinterpret_cast<char*>(magic), 4)) {
        return false;
    }
    const std::uint32_t tag =
        static_cast<std::uint32_t>(magic[0] << 24 | magic[1] << 16 | magic[2] << 8 | magic[3]);
    return tag == 0x00010000 || tag == TTAG_OTTO || tag == TTAG_true || tag == TTAG_ttcf;
}

// The whole table, or, when its directory entry reaches past the end of the file, the part
// before the end (empty when none).
std::vector<FT_Byte> ReadableTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = TableLength(face, tag);
    if (face->stream == nullptr) {
        return {};
    }
    length = std::min<FT_ULong>(length, face->stream->size);
    std::vector<FT_Byte> bytes(length);
    FT_ULong read = length;
    if (length == 0 || FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &read) == 0) {
        return bytes;
    }
    // The longest readable start: the largest count whose last byte can be read.
    FT_ULong low = 0;
    FT_ULong high = length - 1;
    while (low < high) {
        const FT_ULong middle = low + (high - low + 1) / 2;
        if (ByteReadable(face, tag, middle - 1)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    bytes.resize(low);
    read = low;
    if (low > 0 && FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &read) != 0) {
        bytes.clear();
    }
    return bytes;
}

} // namespace standin
