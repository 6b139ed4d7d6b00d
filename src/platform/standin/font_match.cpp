// Font realisation: finding the font that answers to the requested face name (fontconfig lists
// the installed fonts; the font's own tables, read through FreeType, decide whether it answers
// and whether it is usable), the size rule, the text metrics and, for the vertical-writing form,
// the script whose 'vrt2'/'vert' lookups apply.
#include "font.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

namespace standin {
namespace {

struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;

// The height used when the request gives 0: a cell this many pixels tall.
constexpr long long kDefaultCellHeight = 16;
// Em sizes are kept within this range, so that a wild height cannot ask for giant bitmaps.
constexpr long long kMaxPpem = 2048;
// Weights above this count as bold (500, the medium weight).
constexpr int kMediumWeight = 500;

struct FaceFile {
    std::string path;
    int index = 0;
};

// The file and face index a fontconfig pattern names, if any.
bool FileOf(FcPattern* pattern, FaceFile& out) {
    FcChar8* file = nullptr;
    if (pattern == nullptr || FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch ||
        file == nullptr) {
        return false;
    }
    int index = 0;
    if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch) {
        index = 0;
    }
    out.path = reinterpret_cast<const char*>(file);
    out.index = index & 0xFFFF; // the upper bits select a named instance; not supported
    return true;
}

FtFace OpenFace(const FtLibrary& library, const FaceFile& file) {
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library.get(), file.path.c_str(), file.index, &face) != 0) {
        return FtFace{};
    }
    return FtFace{face};
}

std::uint32_t CodePagesOf(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 == nullptr || os2->version == 0xFFFF || os2->version < 1) {
        return 0;
    }
    return static_cast<std::uint32_t>(os2->ulCodePageRange1);
}

// Code pages of the font files the substitute search has opened (0 for one it cannot use), so
// that a search for a CJK font opens each file at most once a process.
std::map<std::pair<std::string, int>, std::uint32_t>& KnownCodePages() {
    static std::map<std::pair<std::string, int>, std::uint32_t> known;
    return known;
}

// ---- Which font answers to a face name --------------------------------------------------------
//
// The platform lists a font under the family (name ID 1) and the full name (name ID 4) of its
// name records: every language and encoding of the Windows platform, or, for a name ID the font
// has no Windows record of, the records of the other platforms. A face name finds a font when it
// equals one of these names ignoring case and the record's leading spaces; trailing and inner
// spaces, style words, the typographic family (16), the WWS family (21) and the PostScript name
// (6) do not count. A font with name records but no family record is listed under an empty
// family: it answers to no name, and is the first substitute (see Substitute).

// A name record's text as UTF-16 code units: big-endian UTF-16 on the Unicode and Windows
// platforms, one byte a character on the others. The text ends at the first NUL, as the
// platform reads it ("Morvanteline\0Extra" is listed as "Morvanteline").
std::u16string NameText(const FT_SfntName& name) {
    std::u16string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT ||
        name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            text.push_back(static_cast<char16_t>(name.string[i] << 8 | name.string[i + 1]));
        }
    } else {
        for (FT_UInt i = 0; i < name.string_len; ++i) {
            text.push_back(static_cast<char16_t>(name.string[i]));
        }
    }
    return text.substr(0, text.find(u'\0'));
}

char16_t Folded(char16_t c) {
    const bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<char16_t>(c + 0x20) : c;
}

// True when a listed name equals the requested one, ignoring case and the listed name's leading
// spaces.
bool NamesMatch(const std::u16string& listed, const std::u16string& wanted) {
    const std::size_t start = listed.find_first_not_of(u' ');
    if (start == std::u16string::npos || listed.size() - start != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (Folded(listed[start + i]) != Folded(wanted[i])) {
            return false;
        }
    }
    return true;
}

// The face name of a LOGFONTA as UTF-16 (the ANSI code page's ASCII and Latin-1 range).
std::u16string Wide(const std::string& name) {
    std::u16string wide;
    for (const char c : name) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// The face's name records.
std::vector<FT_SfntName> RecordsOf(FT_Face face) {
    std::vector<FT_SfntName> records;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record{};
        if (FT_Get_Sfnt_Name(face, i, &record) == 0 && record.string != nullptr) {
            records.push_back(record);
        }
    }
    return records;
}

// The names the platform lists a face under (its families and full names, or only the given
// name ID), read from its name records.
std::vector<std::u16string> ListedNames(const std::vector<FT_SfntName>& records,
                                        FT_UShort only = 0) {
    std::vector<std::u16string> names;
    for (const FT_UShort id : {TT_NAME_ID_FONT_FAMILY, TT_NAME_ID_FULL_NAME}) {
        if (only != 0 && id != only) {
            continue;
        }
        const bool windows = std::any_of(records.begin(), records.end(), [&](const auto& r) {
            return r.name_id == id && r.platform_id == TT_PLATFORM_MICROSOFT;
        });
        for (const FT_SfntName& record : records) {
            if (record.name_id == id && (record.platform_id == TT_PLATFORM_MICROSOFT) == windows) {
                names.push_back(NameText(record));
            }
        }
    }
    return names;
}

// True when the face is listed under a family: a family record whose text is not empty (a record
// that starts with NUL lists the face under an empty family, as having none does).
bool HasFamilyRecord(const std::vector<FT_SfntName>& records) {
    const std::vector<std::u16string> families = ListedNames(records, TT_NAME_ID_FONT_FAMILY);
    return std::any_of(families.begin(), families.end(),
                       [](const std::u16string& family) { return !family.empty(); });
}

bool HasFamilyRecord(FT_Face face) {
    return HasFamilyRecord(RecordsOf(face));
}

// The face's full name as the platform tells its faces apart: the first listed, case folded;
// empty when it has none (faces without a full name are all one face to the platform).
std::u16string FullNameKey(const std::vector<FT_SfntName>& records) {
    const std::vector<std::u16string> full = ListedNames(records, TT_NAME_ID_FULL_NAME);
    std::u16string key = full.empty() ? std::u16string{} : full.front();
    std::transform(key.begin(), key.end(), key.begin(), Folded);
    return key;
}

bool AnswersTo(const std::vector<FT_SfntName>& records, const std::u16string& wanted) {
    const std::vector<std::u16string> names = ListedNames(records);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::u16string& name) { return NamesMatch(name, wanted); });
}

// ---- Which font is usable ----------------------------------------------------------------------
//
// The platform refuses a font whose head, hhea, OS/2 or name table is missing, of length 0 or
// reaches past the end of the file, or whose name table holds no record; it takes a font whose
// tables are shorter than their directory says or whose checksums are wrong. FreeType refuses some
// more (no head, hhea, hmtx or loca that it can read), and such a font never reaches this test.
bool Usable(FT_Face face) {
    if (FT_Get_Sfnt_Name_Count(face) == 0) {
        return false;
    }
    const FT_ULong fileSize = face->stream != nullptr ? face->stream->size : 0;
    for (const FT_ULong tag : {TTAG_head, TTAG_hhea, TTAG_OS2, TTAG_name}) {
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0 ||
            length > fileSize) {
            return false;
        }
        // The table's last byte must lie inside the file.
        FT_Byte last = 0;
        FT_ULong one = 1;
        if (FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(length - 1), &last, &one) != 0) {
            return false;
        }
    }
    return true;
}

template <typename Visit> void ForEachInstalled(Visit visit) {
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) {
        return;
    }
    for (const FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(config, which);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            visit(set->fonts[i]);
        }
    }
    FcConfigDestroy(config);
}

// ---- Fonts FreeType cannot open ---------------------------------------------------------------
//
// The platform lists a font whose head, hhea, OS/2 and name tables pass the test above even when
// FreeType refuses it (no loca or hmtx, an hhea of length 0, units per em 0), and draws nothing
// with it. fontconfig does not list such a file, so the font directories are searched for the
// files it left out, and their table directory and name records are read here: FreeType offers
// no way to read the tables of a face it cannot open.

// The length of the head table's structure.
constexpr std::size_t kHeadLength = 54;

// One face of a font file FreeType cannot open, as the platform sees it.
struct UnopenedFace {
    FaceFile file;
    std::vector<std::vector<FT_Byte>> strings; // the records' texts, owned here
    std::vector<FT_SfntName> records;          // pointing into `strings`
    FT_Fixed revision = 0;
    FT_UShort selection = 0;
    std::uint32_t codePages = 0;
};

std::uint32_t BigEndian(const std::vector<FT_Byte>& data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | data[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// The face at `start` of the file's bytes, if the platform would list it (see Usable).
bool ReadUnopenedFace(const std::vector<FT_Byte>& data, std::size_t start, UnopenedFace& out) {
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
    return !out.records.empty();
}

// The faces of a font file (one, or each of a collection) that the platform would list.
std::vector<UnopenedFace> ReadUnopenedFile(const std::string& path) {
    std::vector<UnopenedFace> faces;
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
        UnopenedFace face;
        face.file = FaceFile{path, static_cast<int>(i)};
        if (ReadUnopenedFace(data, starts[i], face)) {
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

// True when the file starts as an sfnt font or collection does.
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

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The files of one font directory that fontconfig does not list and that start as a font:
// their faces that the platform would list. Dot files and subdirectories are passed over
// (fontconfig names each subdirectory it scans as a font directory of its own).
std::vector<UnopenedFace> UnlistedFaces(const std::string& directory,
                                        const std::unordered_set<std::string>& listed) {
    std::vector<UnopenedFace> faces;
    DirPtr dir{opendir(directory.c_str())};
    if (!dir) {
        return faces;
    }
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    const std::size_t prefix = path.size();
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR) {
            continue;
        }
        path.resize(prefix);
        path += entry->d_name;
        if (listed.count(path) != 0 || !LooksLikeSfnt(path)) {
            continue;
        }
        std::vector<UnopenedFace> read = ReadUnopenedFile(path);
        std::move(read.begin(), read.end(), std::back_inserter(faces));
    }
    return faces;
}

// The faces of the sfnt files in fontconfig's font directories that it does not list and that
// the platform would. Each directory is read once a process, as fontconfig reads its cache once
// (a face matched later costs one look-up a directory); only files that fontconfig left out and
// that start as a font are opened.
std::vector<const UnopenedFace*> UnopenedFaces() {
    static std::map<std::string, std::vector<UnopenedFace>> byDirectory;
    std::vector<const UnopenedFace*> found;
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) {
        return found;
    }
    std::unordered_set<std::string> listed;
    bool listedRead = false;
    FcStrList* dirs = FcConfigGetFontDirs(config);
    for (FcChar8* dir = dirs != nullptr ? FcStrListNext(dirs) : nullptr; dir != nullptr;
         dir = FcStrListNext(dirs)) {
        const std::string path = reinterpret_cast<const char*>(dir);
        auto known = byDirectory.find(path);
        if (known == byDirectory.end()) {
            if (!listedRead) {
                ForEachInstalled([&](FcPattern* pattern) {
                    FcChar8* file = nullptr;
                    if (FcPatternGetString(pattern, FC_FILE, 0, &file) == FcResultMatch &&
                        file != nullptr) {
                        listed.emplace(reinterpret_cast<const char*>(file));
                    }
                });
                listedRead = true;
            }
            known = byDirectory.emplace(path, UnlistedFaces(path, listed)).first;
        }
        for (const UnopenedFace& face : known->second) {
            found.push_back(&face);
        }
    }
    if (dirs != nullptr) {
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return found;
}

// ---- Candidates --------------------------------------------------------------------------------

// Installed fonts by file and face index.
using FontKeys = std::set<std::pair<std::string, int>>;

// What the search for fonts answering to a name learnt, for the substitute search.
struct Examined {
    FontKeys opened;       // every font opened
    FontKeys notAnswering; // fonts fontconfig lists under the name that do not answer to it
    FontKeys nameless;     // usable fonts with name records but no family record
};

// A font opened for matching: kept open and handed on to realisation. `unopened` marks a font
// FreeType cannot open that answers to the name: the platform takes it and draws nothing.
struct Candidate {
    FaceFile file;
    FtFace face;
    bool unopened = false;
    std::uint32_t unopenedCodePages = 0;
};

Candidate OpenCandidate(const FtLibrary& library, FcPattern* pattern) {
    Candidate candidate;
    if (FileOf(pattern, candidate.file)) {
        candidate.face = OpenFace(library, candidate.file);
        if (candidate.face && !Usable(candidate.face.get())) {
            candidate.face.reset();
        }
    }
    return candidate;
}

// True when two names are equal ignoring ASCII case and spaces.
bool LooselyEqual(const char* a, const std::string& b) {
    std::size_t j = 0;
    for (; *a != '\0'; ++a) {
        if (*a == ' ') {
            continue;
        }
        while (j < b.size() && b[j] == ' ') {
            ++j;
        }
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (j == b.size() || lower(*a) != lower(b[j])) {
            return false;
        }
        ++j;
    }
    while (j < b.size() && b[j] == ' ') {
        ++j;
    }
    return j == b.size();
}

bool HasString(FcPattern* pattern, const char* object, const std::string& wanted) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        if (value != nullptr && LooselyEqual(reinterpret_cast<const char*>(value), wanted)) {
            return true;
        }
    }
    return false;
}

// True when fontconfig's only family of the pattern is the stem of its file name: a family it
// made up for a font without one, so that the font's own names must be read to know.
bool FamilyFromFileName(FcPattern* pattern) {
    FcChar8* family = nullptr;
    FcChar8* second = nullptr;
    FaceFile file;
    if (!FileOf(pattern, file) ||
        FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr ||
        FcPatternGetString(pattern, FC_FAMILY, 1, &second) == FcResultMatch) {
        return false;
    }
    std::string stem = file.path.substr(file.path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    return stem == reinterpret_cast<const char*>(family);
}

// True when fontconfig reads the font as TrueType or CFF outlines in an sfnt file, the fonts the
// platform lists.
bool IsSfnt(FcPattern* pattern) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        format == nullptr) {
        return false;
    }
    const std::string name = reinterpret_cast<const char*>(format);
    return name == "TrueType" || name == "CFF";
}

// True when fontconfig lists the font under `family`: a family or full name that equals it
// ignoring case and blanks: where a font that answers to the name is found when fontconfig could
// read its names (the font's own names decide).
bool ListedUnder(FcPattern* pattern, const std::string& family) {
    return HasString(pattern, FC_FAMILY, family) || HasString(pattern, FC_FULLNAME, family);
}

// True when `a` comes before `b` among equal faces: the platform takes the file whose name sorts
// first, whatever the order the files were installed in (then the lower face index).
bool SortsBefore(const FaceFile& a, const FaceFile& b) {
    const auto name = [](const std::string& path) {
        return path.substr(path.find_last_of('/') + 1);
    };
    const std::string nameA = name(a.path);
    const std::string nameB = name(b.path);
    if (nameA != nameB) {
        return nameA < nameB;
    }
    return a.path != b.path ? a.path < b.path : a.index < b.index;
}

// OS/2 fsSelection bits that make a face italic and bold.
constexpr FT_UShort kSelectionItalic = 1u << 0;
constexpr FT_UShort kSelectionBold = 1u << 5;

// How far a face is from the requested slant and boldness: the platform takes, of the faces of
// the family that answer, one of those nearest to the request. A face is italic or bold by
// OS/2's fsSelection alone (bits 0 and 5): head's macStyle, the oblique bit and the weight class
// do not count (a face of weight 900 without the bold bit is taken for a request of weight 0).
// That a wrong slant weighs more than a wrong boldness is assumed, not measured.
int Distance(FT_UShort selection, const LOGFONTA& lf) {
    const bool bold = (selection & kSelectionBold) != 0;
    const bool italic = (selection & kSelectionItalic) != 0;
    return (italic != (lf.lfItalic != 0) ? 2 : 0) + (bold != (lf.lfWeight > kMediumWeight) ? 1 : 0);
}

// The font revision (head.fontRevision, 16.16).
FT_Fixed RevisionOf(FT_Face face) {
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    return head != nullptr ? head->Font_Revision : 0;
}

FT_UShort SelectionOf(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    return os2 != nullptr && os2->version != 0xFFFF ? os2->fsSelection : 0;
}

// A face that answers to the name, with what decides between such faces.
struct Answering {
    std::u16string fullName;
    FT_Fixed revision = 0;
    FT_UShort selection = 0;
    Candidate candidate;
};

// True when `a` replaces `b` among faces of the same full name: the platform keeps one face per
// full name (compared ignoring case), the one of the higher font revision, else the one whose
// file name sorts first; the other is never offered, whatever its weight or slant.
bool Replaces(const Answering& a, const Answering& b) {
    return a.revision != b.revision ? a.revision > b.revision
                                    : SortsBefore(a.candidate.file, b.candidate.file);
}

// The installed font that answers to `family` and is usable, nearest to the requested slant and
// boldness; of equals, the one whose file name sorts first. Empty when none answers.
Candidate FindAnswering(const FtLibrary& library, const std::string& family, const LOGFONTA& lf,
                        Examined& examined) {
    const std::u16string wanted = Wide(family);
    // The faces that answer, one per full name (the faces without one count as one).
    std::vector<Answering> faces;
    const auto add = [&](Answering answering) {
        const auto same = std::find_if(faces.begin(), faces.end(), [&](const Answering& face) {
            return face.fullName == answering.fullName;
        });
        if (same == faces.end()) {
            faces.push_back(std::move(answering));
        } else if (Replaces(answering, *same)) {
            *same = std::move(answering);
        }
    };
    const auto consider = [&](FcPattern* pattern, bool listed) {
        Candidate candidate = OpenCandidate(library, pattern);
        const std::pair key{candidate.file.path, candidate.file.index};
        examined.opened.insert(key);
        const std::vector<FT_SfntName> records =
            candidate.face ? RecordsOf(candidate.face.get()) : std::vector<FT_SfntName>{};
        if (!candidate.face || !AnswersTo(records, wanted)) {
            if (listed) {
                examined.notAnswering.insert(key);
            }
            if (candidate.face && !HasFamilyRecord(records)) {
                examined.nameless.insert(key);
            }
            return;
        }
        FT_Face face = candidate.face.get();
        add(Answering{FullNameKey(records), RevisionOf(face), SelectionOf(face),
                      std::move(candidate)});
    };
    ForEachInstalled([&](FcPattern* pattern) {
        if (ListedUnder(pattern, family)) {
            consider(pattern, true);
        }
    });
    for (const UnopenedFace* unopened : UnopenedFaces()) {
        if (AnswersTo(unopened->records, wanted)) {
            Candidate candidate{unopened->file, FtFace{}, true, unopened->codePages};
            add(Answering{FullNameKey(unopened->records), unopened->revision, unopened->selection,
                          std::move(candidate)});
        }
    }
    if (faces.empty()) {
        // fontconfig lists a font under the families it could read: one whose family record it
        // could not read (a record of odd length, one that starts with NUL, an encoding it does
        // not decode) is listed under another platform's family or under its file name. So when
        // no font listed under the name answers, the names of every other installed TrueType or
        // CFF font are read, as the platform reads them. This costs a run that is about to take
        // a substitute, never one that finds the font it asks for.
        ForEachInstalled([&](FcPattern* pattern) {
            if (!ListedUnder(pattern, family) && IsSfnt(pattern)) {
                consider(pattern, false);
            }
        });
    }
    Answering* best = nullptr;
    int bestDistance = 0;
    for (Answering& face : faces) {
        const int distance = Distance(face.selection, lf);
        if (best == nullptr || distance < bestDistance ||
            (distance == bestDistance && SortsBefore(face.candidate.file, best->candidate.file))) {
            best = &face;
            bestDistance = distance;
        }
    }
    return best != nullptr ? std::move(best->candidate) : Candidate{};
}

// A pattern for the family (empty: fontconfig's default face), with weight and slant from the
// request, completed by the current configuration's substitutions.
FcPatternPtr RequestPattern(const std::string& family, const LOGFONTA& lf) {
    FcPatternPtr pattern{FcPatternCreate()};
    if (!pattern) {
        return pattern;
    }
    if (!family.empty()) {
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    if (lf.lfWeight > 0) {
        FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                            FcWeightFromOpenType(std::min<int>(lf.lfWeight, 1000)));
    }
    if (lf.lfItalic != 0) {
        FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ITALIC);
    }
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The code pages that serve a requested character set; DEFAULT_CHARSET and the unknown ones
// stand for ANSI, the character set of the platform's default (Western) locale.
std::uint32_t CodePagesFor(BYTE charSet) {
    switch (charSet) {
    case SHIFTJIS_CHARSET:
        return kCodePageJis;
    case GB2312_CHARSET:
        return kCodePageGb2312;
    case CHINESEBIG5_CHARSET:
        return kCodePageBig5;
    case HANGUL_CHARSET:
        return kCodePageWansung | kCodePageJohab;
    default:
        return kCodePageLatin1;
    }
}

// The substitute when no font answers. First a usable font with name records but no family
// record: the platform lists it under an empty family, which comes before every other. Then, in
// fontconfig's order of preference for the request, the first usable font that fontconfig does
// not list under the requested name (those were examined and do not answer to it). With `cjk`,
// only fonts with a CJK code page count, and one that also has a code page of the requested
// character set comes first (the platform, asked with DEFAULT_CHARSET for a face it cannot offer
// in the vertical form, takes a CJK font that also has Latin-1 over one that has not).
Candidate Substitute(const FtLibrary& library, const std::string& family, const LOGFONTA& lf,
                     bool cjk, const Examined& examined) {
    FcPatternPtr pattern = RequestPattern(family, lf);
    if (!pattern) {
        return {};
    }
    FcResult result = FcResultNoMatch;
    FcFontSetPtr sorted{FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result)};
    if (!sorted) {
        return {};
    }
    // Opens a font for the search, unless it is known to lack the CJK code page the vertical
    // form needs; empty when it is unusable or lacks one.
    const auto open = [&](FcPattern* font, const FaceFile& file) -> Candidate {
        auto& known = KnownCodePages();
        const std::pair key{file.path, file.index};
        if (auto it = known.find(key);
            cjk && it != known.end() && (it->second & kCodePagesCjk) == 0) {
            return {};
        }
        Candidate candidate = OpenCandidate(library, font);
        const std::uint32_t pages = candidate.face ? CodePagesOf(candidate.face.get()) : 0;
        known[key] = pages;
        if (cjk && (pages & kCodePagesCjk) == 0) {
            return {};
        }
        return candidate;
    };
    for (int i = 0; i < sorted->nfont; ++i) {
        FaceFile file;
        if (!FileOf(sorted->fonts[i], file)) {
            continue;
        }
        const std::pair key{file.path, file.index};
        // fontconfig names a font without a family after its file (or after its typographic
        // family, which the fonts examined for the name show).
        const bool maybeNameless =
            examined.nameless.count(key) != 0 ||
            (examined.opened.count(key) == 0 && FamilyFromFileName(sorted->fonts[i]));
        if (!maybeNameless) {
            continue;
        }
        Candidate candidate = open(sorted->fonts[i], file);
        if (candidate.face && !HasFamilyRecord(candidate.face.get())) {
            return candidate;
        }
    }
    const std::uint32_t wanted = CodePagesFor(lf.lfCharSet);
    Candidate anyCjk;
    for (int i = 0; i < sorted->nfont; ++i) {
        FaceFile file;
        if (!FileOf(sorted->fonts[i], file) ||
            examined.notAnswering.count({file.path, file.index}) != 0) {
            continue;
        }
        Candidate candidate = open(sorted->fonts[i], file);
        if (!candidate.face) {
            continue;
        }
        if (!cjk || (CodePagesOf(candidate.face.get()) & wanted) != 0) {
            return candidate;
        }
        if (!anyCjk.face) {
            anyCjk = std::move(candidate);
        }
    }
    return anyCjk;
}

// The character set the font is realised with and the script whose vertical feature counts.
// A requested CJK character set the font supports wins; otherwise (DEFAULT_CHARSET and the rest)
// the font's code pages decide in this order: Latin-1, JIS, GB2312, Big5, Wansung, Johab.
std::pair<BYTE, hb_tag_t> CharSetAndScript(BYTE requested, std::uint32_t pages) {
    const hb_tag_t latn = HB_TAG('l', 'a', 't', 'n');
    const hb_tag_t kana = HB_TAG('k', 'a', 'n', 'a');
    const hb_tag_t hani = HB_TAG('h', 'a', 'n', 'i');
    const hb_tag_t hang = HB_TAG('h', 'a', 'n', 'g');
    switch (requested) {
    case ANSI_CHARSET:
        if (pages & kCodePageLatin1) {
            return {ANSI_CHARSET, latn};
        }
        break;
    case SHIFTJIS_CHARSET:
        if (pages & kCodePageJis) {
            return {SHIFTJIS_CHARSET, kana};
        }
        break;
    case GB2312_CHARSET:
        if (pages & kCodePageGb2312) {
            return {GB2312_CHARSET, hani};
        }
        break;
    case CHINESEBIG5_CHARSET:
        if (pages & kCodePageBig5) {
            return {CHINESEBIG5_CHARSET, hani};
        }
        break;
    case HANGUL_CHARSET:
        if (pages & (kCodePageWansung | kCodePageJohab)) {
            return {HANGUL_CHARSET, hang};
        }
        break;
    default:
        break;
    }
    if (pages & kCodePageLatin1) {
        return {ANSI_CHARSET, latn};
    }
    if (pages & kCodePageJis) {
        return {SHIFTJIS_CHARSET, kana};
    }
    if (pages & kCodePageGb2312) {
        return {GB2312_CHARSET, hani};
    }
    if (pages & kCodePageBig5) {
        return {CHINESEBIG5_CHARSET, hani};
    }
    if (pages & (kCodePageWansung | kCodePageJohab)) {
        return {HANGUL_CHARSET, hang};
    }
    return {ANSI_CHARSET, latn};
}

// The lookups of 'vrt2' (else 'vert') in the default language system of exactly `script`;
// empty when the font's GSUB has no such script (HarfBuzz's fallback to DFLT is not taken).
std::vector<unsigned> VerticalLookups(const HarfBuzzCalls& hb, hb_face_t* face, hb_tag_t script) {
    std::vector<unsigned> lookups;
    unsigned scriptIndex = 0;
    if (!hb.findScript(face, HB_OT_TAG_GSUB, script, &scriptIndex)) {
        return lookups;
    }
    unsigned featureIndex = 0;
    const bool found =
        hb.findFeature(face, HB_OT_TAG_GSUB, scriptIndex, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                       HB_TAG('v', 'r', 't', '2'), &featureIndex) ||
        hb.findFeature(face, HB_OT_TAG_GSUB, scriptIndex, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                       HB_TAG('v', 'e', 'r', 't'), &featureIndex);
    if (!found) {
        return lookups;
    }
    unsigned batch[32];
    for (unsigned offset = 0;;) {
        unsigned count = 32;
        const unsigned total =
            hb.featureGetLookups(face, HB_OT_TAG_GSUB, featureIndex, offset, &count, batch);
        lookups.insert(lookups.end(), batch, batch + count);
        offset += count;
        if (count == 0 || offset >= total) {
            break;
        }
    }
    return lookups;
}

// The vertical form's substitutions: the GSUB table and the lookups of the script's vertical
// feature. A font without a GSUB table has none, and HarfBuzz is not asked (nor loaded) for it;
// HarfBuzz reads the tables through FreeType's face, so the file is not opened again. False
// when the font has a GSUB table but HarfBuzz cannot be loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(font.face.get(), TTAG_GSUB, 0, nullptr, &length) != 0 || length == 0) {
        return true;
    }
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return false;
    }
    font.hbFace.reset(hb->ftFaceCreateReferenced(font.face.get()));
    font.gsub.reset(hb->faceReferenceTable(font.hbFace.get(), HB_OT_TAG_GSUB));
    font.verticalLookups = VerticalLookups(*hb, font.hbFace.get(), script);
    return true;
}

// The bytes of a table that lie inside the file: the whole table, or, when its directory entry
// reaches past the end of the file, the part before the end (empty when none).
std::vector<FT_Byte> ReadableTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || face->stream == nullptr) {
        return {};
    }
    length = std::min<FT_ULong>(length, face->stream->size);
    std::vector<FT_Byte> bytes(length);
    FT_ULong read = length;
    if (length == 0 || FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &read) == 0) {
        return bytes;
    }
    // The longest readable start: the largest count whose last byte can be read.
    const auto readable = [&](FT_ULong count) {
        FT_Byte byte = 0;
        FT_ULong one = 1;
        return FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(count - 1), &byte, &one) == 0;
    };
    FT_ULong low = 0;
    FT_ULong high = length - 1;
    while (low < high) {
        const FT_ULong middle = low + (high - low + 1) / 2;
        if (readable(middle)) {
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

// vhea's numOfLongVerMetrics and vmtx; false when either is missing, vhea is short or nothing of
// vmtx lies inside the file. Entries that vmtx lacks (a table shorter than the glyph count needs,
// or cut by the end of the file) count as 0, as the platform draws them.
bool LoadVerticalMetrics(FT_Face face, RealizedFont& font) {
    const std::vector<FT_Byte> vhea = ReadableTable(face, TTAG_vhea);
    const std::vector<FT_Byte> vmtx = ReadableTable(face, TTAG_vmtx);
    if (vhea.size() < 36 || vmtx.empty()) {
        return false;
    }
    const unsigned longMetrics = static_cast<unsigned>(vhea[34] << 8 | vhea[35]);
    const auto glyphs = static_cast<unsigned>(std::max<FT_Long>(face->num_glyphs, 0));
    if (longMetrics == 0 || longMetrics > glyphs) {
        return false;
    }
    auto u16 = [&](std::size_t at) {
        return at + 1 < vmtx.size() ? static_cast<std::uint16_t>(vmtx[at] << 8 | vmtx[at + 1])
                                    : std::uint16_t{0};
    };
    font.vAdvances.resize(longMetrics);
    font.vTopBearings.resize(glyphs);
    for (unsigned g = 0; g < glyphs; ++g) {
        if (g < longMetrics) {
            font.vAdvances[g] = u16(4u * g);
            font.vTopBearings[g] = static_cast<std::int16_t>(u16(4u * g + 2));
        } else {
            font.vTopBearings[g] =
                static_cast<std::int16_t>(u16(4u * longMetrics + 2ull * (g - longMetrics)));
        }
    }
    return true;
}

// Font units in whole pixels through the 16.16 scale, FT_MulFix(units, FT_DivFix(ppem, upem)).
// The reference rounds a metric that is a whole pixel and a half at the size by the rounded
// scale, so up or down as the scale falls: FreeSans (win ascent 900, descent 300 per 1000) at
// 25 ppem has ascent 22 and descent 7, at 5 ppem 5 and 2; the internal leading is the cell less
// the em scaled the same way (5 real fonts at heights 4 to 120: 580 of 580 metrics).
int Scaled(long long units, const RealizedFont& font) {
    return static_cast<int>(FT_MulFix(static_cast<FT_Long>(units), font.unitScale));
}

void FillMetrics(RealizedFont& font, const LOGFONTA& lf) {
    FT_Face face = font.face.get();
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    TEXTMETRICW& tm = font.metrics;
    tm = TEXTMETRICW{};
    tm.tmAscent = font.ascent;
    tm.tmDescent = font.descent;
    tm.tmHeight = font.ascent + font.descent;
    tm.tmInternalLeading =
        std::max(0, Scaled(static_cast<long long>(font.cellUnits) - font.upem, font));
    if (hhea != nullptr) {
        const long long gap = hhea->Line_Gap;
        const long long winHeight =
            os2 != nullptr && os2->version != 0xFFFF
                ? static_cast<long long>(os2->usWinAscent) + os2->usWinDescent
                : hhea->Ascender - hhea->Descender;
        const long long extra = gap - (winHeight - (hhea->Ascender - hhea->Descender));
        tm.tmExternalLeading = std::max(0, Scaled(extra, font));
    }
    int average = 0;
    if (os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0) {
        average = Scaled(os2->xAvgCharWidth, font);
    } else {
        average = Scaled(face->max_advance_width, font) / 2;
    }
    tm.tmAveCharWidth = std::max(1, average);
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, Scaled(face->max_advance_width, font));
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight
                                  : (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass
                                         ? os2->usWeightClass
                                         : 400);
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    if (os2 != nullptr && os2->version != 0xFFFF) {
        tm.tmFirstChar = static_cast<WCHAR>(os2->usFirstCharIndex);
        tm.tmLastChar = static_cast<WCHAR>(os2->usLastCharIndex);
    } else {
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFFFF;
    }
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic != 0 || (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 255 : 0;
    tm.tmUnderlined = lf.lfUnderline != 0 ? 255 : 0;
    tm.tmStruckOut = lf.lfStrikeOut != 0 ? 255 : 0;
    // TMPF_FIXED_PITCH (set for a variable-pitch font, as the platform does), TMPF_VECTOR,
    // TMPF_TRUETYPE.
    tm.tmPitchAndFamily = static_cast<BYTE>((FT_IS_FIXED_WIDTH(face) ? 0 : 0x01) | 0x02 | 0x04);
    tm.tmCharSet = font.charSet;
}

// Opens the face, applies the size rule and fills everything but the vertical lookups.
std::shared_ptr<RealizedFont> OpenSized(const FtLibrary& library, Candidate chosen,
                                        const LOGFONTA& lf) {
    auto font = std::make_shared<RealizedFont>();
    font->library = library;
    const FaceFile file = std::move(chosen.file);
    font->face = std::move(chosen.face);
    if (!font->face || !FT_IS_SCALABLE(font->face.get())) {
        return nullptr;
    }
    FT_Face face = font->face.get();
    font->file = file.path;
    font->upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    font->mono = lf.lfQuality == NONANTIALIASED_QUALITY;

    long long winAscent = face->ascender;
    long long winDescent = -face->descender;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    font->typoAscender = face->ascender;
    font->typoDescender = face->descender;
    if (os2 != nullptr && os2->version != 0xFFFF) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        font->typoAscender = os2->sTypoAscender;
        font->typoDescender = os2->sTypoDescender;
    }
    font->codePages = CodePagesOf(face);
    if (winAscent + winDescent <= 0) {
        winAscent = font->upem;
        winDescent = 0;
    }

    // A positive height is the cell (win ascent + win descent), a negative one the em. For a
    // cell height the em is the largest whose cell is less than half a pixel taller than the
    // height: ppem * (ascent + descent) / upem < height + 1/2. Measured on the reference:
    // VL Gothic (1270 units of cell per 1000) at height 16 gets a 12-pixel em where rounding
    // 12.6 would give 13; WenQuanYi Zen Hei (1290 per 1024) at 12 gets 9, not 10, and at 16 13;
    // a cell of exactly height + 1/2 is too tall: UnBatang (1220 per 1000) at 30 gets 24, not 25,
    // Inter (3408 per 2816) at 106 gets 87 (5 real fonts, heights 4 to 120, all 580 ems).
    const long long height = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
    const long long cell = winAscent + winDescent;
    long long ppem = height > 0 ? ((2 * height + 1) * font->upem - 1) / (2 * cell) : -height;
    ppem = std::clamp<long long>(ppem, 1, kMaxPpem);
    font->ppem = static_cast<int>(ppem);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) {
        return nullptr;
    }
    font->unitScale = FT_DivFix(static_cast<FT_Long>(ppem), static_cast<FT_Long>(font->upem));
    font->cellUnits = static_cast<int>(cell); // two 16-bit values or FreeType's hhea ones
    font->ascent = Scaled(winAscent, *font);
    font->descent = Scaled(winDescent, *font);
    font->verticalDescent = Scaled(-static_cast<long long>(font->typoDescender), *font);
    return font;
}

} // namespace

FtLibrary TheFreeType() {
    static FtLibrary library = [] {
        FT_Library raw = nullptr;
        if (FT_Init_FreeType(&raw) != 0) {
            return FtLibrary{};
        }
        return FtLibrary{raw, FtLibraryDeleter{}};
    }();
    return library;
}

std::shared_ptr<RealizedFont> Realize(const LOGFONTA& lf) {
    const FtLibrary library = TheFreeType();
    if (!library) {
        return nullptr;
    }
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const bool wantsVertical = !name.empty() && name.front() == '@';
    const std::string family = wantsVertical ? name.substr(1) : name;

    // The font that answers to the name, if any; the vertical form needs one with a CJK code page.
    Examined examined;
    Candidate chosen;
    if (!family.empty()) {
        chosen = FindAnswering(library, family, lf, examined);
    }
    const std::uint32_t chosenPages = chosen.unopened ? chosen.unopenedCodePages
                                      : chosen.face   ? CodePagesOf(chosen.face.get())
                                                      : 0;
    if (chosen.unopened && (!wantsVertical || (chosenPages & kCodePagesCjk) != 0)) {
        // A font FreeType cannot open answers: the platform draws nothing with it.
        return nullptr;
    }
    bool vertical = false;
    if (wantsVertical) {
        if (chosen.face && (chosenPages & kCodePagesCjk) != 0) {
            vertical = true;
        } else {
            chosen = Substitute(library, family, lf, true, examined);
            vertical = static_cast<bool>(chosen.face);
        }
    }
    if (!chosen.face) {
        // No font with a CJK code page for the vertical form: the default face, horizontal.
        chosen = Substitute(library, wantsVertical ? std::string{} : family, lf, false, examined);
    }
    if (!chosen.face) {
        return nullptr;
    }
    std::shared_ptr<RealizedFont> font = OpenSized(library, std::move(chosen), lf);
    if (!font) {
        return nullptr;
    }
    font->vertical = vertical;
    const auto [charSet, script] = CharSetAndScript(lf.lfCharSet, font->codePages);
    font->charSet = charSet;
    FillMetrics(*font, lf);
    if (vertical) {
        LoadVerticalMetrics(font->face.get(), *font);
        if (!LoadVerticalLookups(*font, script)) {
            return nullptr;
        }
    }
    return font;
}

} // namespace standin
