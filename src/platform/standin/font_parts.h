// The parts of font realisation and what passes between them, one decision a file:
//   font_catalogue.cpp  the installed faces (the only user of fontconfig), the files it left out
//   face_names.cpp      the name rules, over name records and strings
//   face_tables.cpp     the usability rule and the reading of sfnt tables by hand
//   face_facts.cpp      one record per face, whether FreeType opened it or it was read by hand
//   face_choice.cpp     the face that answers to a name, and the substitute
//   font_size.cpp       the size rule, the 16.16 scale and the text metrics
//   font_vertical.cpp   the vertical form: character set and script, lookups, vertical metrics,
//                       the glyph a character draws and the placement of a turned glyph
//   font_glyph.cpp      glyph images: rendering, cutting to the cell, the per-font cache
//   font_realize.cpp    a request's LOGFONTA walked through the above
// with two of their own headers beneath them:
//   sfnt_reader.h       the one bounded reader of sfnt files (checked big-endian numbers,
//                       positioned reads of regular files, capped collections and name tables)
//   font_stream.h       faces opened by FreeType through positioned reads of the file
#pragma once

#include "font.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace standin {

namespace sfnt {
class Source;
struct TableRecord;
} // namespace sfnt

// A face of a font file: the file and the face's index in it (0 unless a collection).
struct FaceFile {
    std::string path;
    int index = 0;
};

// ---- Names (face_names.cpp) ---------------------------------------------------------------------

// A name record's text as UTF-16 code units, up to its first NUL.
std::u16string NameText(const FT_SfntName& name);
// The platform's case folding of a name's character (ASCII and Latin-1 capitals).
char16_t Folded(char16_t c);
// True when a listed name equals the requested one, ignoring case and the listed name's leading
// spaces.
bool NamesMatch(const std::u16string& listed, const std::u16string& wanted);
// The face name of a LOGFONTA as UTF-16 (the ANSI code page's ASCII and Latin-1 range).
std::u16string Wide(const std::string& name);
// The names the platform lists a face under (its families and full names, or only the given
// name ID), read from its name records.
std::vector<std::u16string> ListedNames(const std::vector<FT_SfntName>& records,
                                        FT_UShort only = 0);
// True when the face is listed under a family whose text is not empty.
bool HasFamilyRecord(const std::vector<FT_SfntName>& records);
// The face's full name as the platform tells its faces apart (case folded; empty when none).
std::u16string FullNameKey(const std::vector<FT_SfntName>& records);
// True when one of the face's listed names matches `wanted`.
bool AnswersTo(const std::vector<FT_SfntName>& records, const std::u16string& wanted);
// True when two names are equal ignoring ASCII case and spaces.
bool LooselyEqual(const char* a, const std::string& b);

// ---- Face facts (face_facts.cpp) ----------------------------------------------------------------

// What the choice of a face needs to know of it, from either source: FreeType (`face` open and
// usable) or the file's bytes read by hand (`readByHand`: FreeType cannot open the face, but the
// platform lists it and draws nothing with it). Neither set: the face cannot be used.
struct FaceFacts {
    FaceFile file;
    FtFace face;
    bool readByHand = false;
    FT_Fixed revision = 0;       // head.fontRevision, 16.16
    FT_UShort selection = 0;     // OS/2 fsSelection
    std::uint32_t codePages = 0; // OS/2 ulCodePageRange1 (0 before OS/2 version 1)

    // Name records as the platform reads them (ReadNames), pointing into `strings`.
    std::vector<std::vector<FT_Byte>> strings;
    std::vector<FT_SfntName> records;
};

// The face opened by FreeType, reading the file through positioned reads; null when it cannot be
// opened.
FtFace OpenFace(const FtLibrary& library, const FaceFile& file);
// The facts of a face opened through FreeType; `face` empty when it cannot be opened or is not
// usable (see Usable).
FaceFacts OpenFacts(const FtLibrary& library, const FaceFile& file);
// The facts of a face read by hand, without its name records.
FaceFacts CopyWithoutNames(const FaceFacts& byHand);
// The face's name records (empty for a face neither opened nor read).
const std::vector<FT_SfntName>& NamesOf(FaceFacts& facts);
std::uint32_t CodePagesOf(FT_Face face);
FT_Fixed RevisionOf(FT_Face face);
FT_UShort SelectionOf(FT_Face face);

// ---- Tables (face_tables.cpp) -------------------------------------------------------------------

// The face's OS/2 table; null when it has none (FreeType marks a missing one with version
// 0xFFFF).
const TT_OS2* Os2Of(FT_Face face);
// True when the platform would list the face (its head, hhea, OS/2 and name tables), with its
// name records as the platform reads them.
bool Usable(FT_Face face, const std::vector<FT_SfntName>& records);
// The bytes of an OS/2 table's fields for its version (0 for version 0xFFFF).
std::size_t Os2FieldsSize(unsigned version);
// True when the fields of the OS/2 table's version lie inside the file, from the table's offset
// whatever its directory length (of face `index` of the file: false when it has no OS/2).
bool Os2FieldsInFile(const sfnt::Source& source, const sfnt::TableRecord& os2);
bool Os2FieldsInFile(const sfnt::Source& source, int index);
// The name records of face `index` of the file, as the platform reads them (through the bounded
// sfnt reader, not FreeType); false when it has none.
bool ReadNames(const sfnt::Source& source, int index, FaceFacts& out);
// The face at `start` of the file read by hand: true when the platform would list it (the
// usability rule over its table directory), with its revision, style bits, code pages and names.
bool ReadFaceByHand(const sfnt::Source& source, std::uint32_t start, FaceFacts& out);
// The length of a table by its directory entry; 0 when the face has none.
FT_ULong TableLength(FT_Face face, FT_ULong tag);
// The bytes of a table that lie inside the file.
std::vector<FT_Byte> ReadableTable(FT_Face face, FT_ULong tag);

// ---- Catalogue (font_catalogue.cpp) -------------------------------------------------------------

// Each installed face that fontconfig lists under `family` (a family or full name equal to it
// ignoring case and blanks). A listed font without a file is visited as an empty FaceFile.
void ForEachListedUnder(const std::string& family,
                        const std::function<void(const FaceFile&)>& visit);
// Each installed TrueType or CFF face that fontconfig lists under a family made up from its file
// name (it could read none of the face's names), other than `family`.
void ForEachNamedAfterFile(const std::string& family,
                           const std::function<void(const FaceFile&)>& visit);
// Each installed TrueType or CFF face that fontconfig does not list under `family`.
void ForEachOtherSfnt(const std::string& family, const std::function<void(const FaceFile&)>& visit);
// The faces of files in fontconfig's font directories that it does not list and that the
// platform would (read by hand). Valid until the current configuration changes or the caches are
// reset.
std::vector<const FaceFacts*> UnopenedFaces();

// One face of fontconfig's order of preference for a request.
struct SortedFace {
    FaceFile file;
    // fontconfig's only family for it is the stem of its file name: one it made up.
    bool familyFromFileName = false;
};
// The installed faces in fontconfig's order of preference for the family (empty: the default
// face) with the request's weight and slant.
std::vector<SortedFace> SortedFor(const std::string& family, const LOGFONTA& lf);

// Code pages of the font files the substitute search has opened (0 for one it cannot use), under
// the current configuration.
std::map<std::pair<std::string, int>, std::uint32_t>& KnownCodePages();

// ---- Choice (face_choice.cpp) -------------------------------------------------------------------

// Installed fonts by file and face index.
using FontKeys = std::set<std::pair<std::string, int>>;

// What the search for fonts answering to a name learnt, for the substitute search.
struct Examined {
    FontKeys opened;       // every font opened
    FontKeys notAnswering; // fonts fontconfig lists under the name that do not answer to it
    FontKeys nameless;     // usable fonts with name records but no family record
};

// A face that answers to the name, as the rule of one face per full name sees it.
struct NamedFace {
    FaceFile file;
    std::u16string fullName; // case folded (FullNameKey); empty when the face has none
    FT_Fixed revision = 0;   // head.fontRevision, 16.16
};
// The faces the platform keeps of those that answer, one per full name: indices into `faces`, in
// the order of their files (SortsBefore).
std::vector<std::size_t> OnePerFullName(const std::vector<NamedFace>& faces);
// How far a face is from the requested slant and boldness (0: as asked).
int Distance(FT_UShort selection, const LOGFONTA& lf);
// True when `a` comes before `b` among equal faces.
bool SortsBefore(const FaceFile& a, const FaceFile& b);
// The code pages that serve a requested character set.
std::uint32_t CodePagesFor(BYTE charSet);
// The installed face that answers to `family` and is usable, nearest to the request; empty facts
// when none answers.
FaceFacts FindAnswering(const FtLibrary& library, const std::string& family, const LOGFONTA& lf,
                        Examined& examined);
// The substitute when no font answers (with `cjk`, one with a CJK code page); empty facts when
// none.
FaceFacts Substitute(const FtLibrary& library, const std::string& family, const LOGFONTA& lf,
                     bool cjk, const Examined& examined);

// ---- Size (font_size.cpp) -----------------------------------------------------------------------

// The em in pixels for a LOGFONTA height (0: the default cell) and a cell of `cellUnits` font
// units per `upem`.
long long PpemFor(long long lfHeight, long long cellUnits, long long upem);
// Pixels per font unit in 16.16, FT_DivFix(ppem, upem).
FT_Fixed UnitScale(long long ppem, long long upem);
// Font units in whole pixels through a 16.16 scale, FT_MulFix(units, scale).
int ScaledBy(long long units, FT_Fixed scale);
// Font units in whole pixels through the font's scale.
int Scaled(long long units, const RealizedFont& font);
// Applies the size rule to the font's open face and fills its sizes; false when the face cannot
// be sized.
bool SetSize(RealizedFont& font, const LOGFONTA& lf);
// The text metrics of the sized font.
void FillMetrics(RealizedFont& font, const LOGFONTA& lf);

// ---- Glyph images (font_glyph.cpp) --------------------------------------------------------------

// The horizontal glyph image, rows outside -descent <= Y < ascent cut off.
struct CutImage {
    int left = 0;     // column 0 relative to the glyph origin
    int top = 0;      // bitmap_top before the cut: rows above the baseline
    int firstRow = 0; // rows of the uncut image kept: [firstRow, firstRow + rows)
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage; // the kept rows only
};

// The flags a glyph is loaded with at the font's size (the rendering rule).
FT_Int32 GlyphLoadFlags(const RealizedFont& font);

// ---- Vertical form (font_vertical.cpp) ----------------------------------------------------------

// The character set the font is realised with and the script whose vertical feature counts.
std::pair<BYTE, hb_tag_t> CharSetAndScript(BYTE requested, std::uint32_t pages);
// The vertical form's substitutions; false when the font has a GSUB table but HarfBuzz cannot be
// loaded.
bool LoadVerticalLookups(RealizedFont& font, hb_tag_t script);
// vhea's numOfLongVerMetrics and vmtx; false when the font has none usable.
bool LoadVerticalMetrics(FT_Face face, RealizedFont& font);

// The glyph the vertical form draws for `codePoint` (`glyph` in: the character's glyph; out: after
// the vertical substitutions); true when it turns a quarter turn.
bool VerticalGlyph(const RealizedFont& font, char32_t codePoint, FT_UInt& glyph);

// The glyph loaded for vertical layout: its grid-fitted metrics, when the font has vertical
// metrics and the glyph loads.
struct VerticalLayout {
    bool fitted = false;
    FT_Glyph_Metrics metrics{};
};
VerticalLayout VerticalLayoutOf(const RealizedFont& font, FT_UInt glyph);

// The cut horizontal image of `glyph` turned a quarter turn and placed in the cell by the font's
// vertical metrics (`layout`, of the same glyph), with its vertical advance.
DrawnGlyph Turned(const RealizedFont& font, FT_UInt glyph, const VerticalLayout& layout,
                  const CutImage& image, int horizontalAdvance);

} // namespace standin
