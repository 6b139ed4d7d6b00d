// Font realisation: matching the requested face through fontconfig, opening it with FreeType,
// the size rule, the text metrics and, for the vertical-writing form, the script whose
// 'vrt2'/'vert' lookups apply.
#include "font.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ot.h>

#include <algorithm>
#include <cstring>
#include <map>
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

// Code pages of a font file, remembered so that a search for a CJK font opens each file once.
std::uint32_t CodePagesOfFile(const FtLibrary& library, const FaceFile& file) {
    static std::map<std::pair<std::string, int>, std::uint32_t> known;
    const auto key = std::make_pair(file.path, file.index);
    if (auto it = known.find(key); it != known.end()) {
        return it->second;
    }
    FtFace face = OpenFace(library, file);
    const std::uint32_t pages = face ? CodePagesOf(face.get()) : 0;
    known.emplace(key, pages);
    return pages;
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

// fontconfig's best match for the family (its substitute when the family is not installed).
bool MatchFile(const std::string& family, const LOGFONTA& lf, FaceFile& out) {
    FcPatternPtr pattern = RequestPattern(family, lf);
    if (!pattern) {
        return false;
    }
    FcResult result = FcResultNoMatch;
    FcPatternPtr match{FcFontMatch(nullptr, pattern.get(), &result)};
    return match && FileOf(match.get(), out);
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

// True when one of the pattern's family names is `family` (ignoring case).
bool HasFamily(FcPattern* pattern, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (name != nullptr &&
            FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
            return true;
        }
    }
    return false;
}

// A font with a CJK code page for the vertical form: the requested family when it is installed
// and has one; otherwise, in fontconfig's order of preference for the family, the first that
// also has a code page of the requested character set, else the first with any CJK code page.
// (The platform, asked with DEFAULT_CHARSET for a face it cannot offer in this form, takes a CJK
// font that also has Latin-1 over one that has not.)
bool MatchCjkFile(const FtLibrary& library, const std::string& family, const LOGFONTA& lf,
                  FaceFile& out) {
    FcPatternPtr pattern = RequestPattern(family, lf);
    if (!pattern) {
        return false;
    }
    FcResult result = FcResultNoMatch;
    FcFontSetPtr sorted{FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result)};
    if (!sorted) {
        return false;
    }
    const std::uint32_t wanted = CodePagesFor(lf.lfCharSet);
    FaceFile withCharSet;
    FaceFile anyCjk;
    for (int i = 0; i < sorted->nfont; ++i) {
        FaceFile candidate;
        if (!FileOf(sorted->fonts[i], candidate)) {
            continue;
        }
        const std::uint32_t pages = CodePagesOfFile(library, candidate);
        if ((pages & kCodePagesCjk) == 0) {
            continue;
        }
        if (!family.empty() && HasFamily(sorted->fonts[i], family)) {
            out = std::move(candidate);
            return true;
        }
        if ((pages & wanted) != 0 && withCharSet.path.empty()) {
            withCharSet = candidate;
        }
        if (anyCjk.path.empty()) {
            anyCjk = std::move(candidate);
        }
    }
    if (!withCharSet.path.empty()) {
        out = std::move(withCharSet);
        return true;
    }
    if (!anyCjk.path.empty()) {
        out = std::move(anyCjk);
        return true;
    }
    return false;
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
std::vector<unsigned> VerticalLookups(hb_face_t* face, hb_tag_t script) {
    std::vector<unsigned> lookups;
    unsigned scriptIndex = 0;
    if (!hb_ot_layout_table_find_script(face, HB_OT_TAG_GSUB, script, &scriptIndex)) {
        return lookups;
    }
    unsigned featureIndex = 0;
    const bool found =
        hb_ot_layout_language_find_feature(face, HB_OT_TAG_GSUB, scriptIndex,
                                           HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                                           HB_TAG('v', 'r', 't', '2'), &featureIndex) ||
        hb_ot_layout_language_find_feature(face, HB_OT_TAG_GSUB, scriptIndex,
                                           HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX,
                                           HB_TAG('v', 'e', 'r', 't'), &featureIndex);
    if (!found) {
        return lookups;
    }
    unsigned batch[32];
    for (unsigned offset = 0;;) {
        unsigned count = 32;
        const unsigned total = hb_ot_layout_feature_get_lookups(face, HB_OT_TAG_GSUB, featureIndex,
                                                                offset, &count, batch);
        lookups.insert(lookups.end(), batch, batch + count);
        offset += count;
        if (count == 0 || offset >= total) {
            break;
        }
    }
    return lookups;
}

// vhea's numOfLongVerMetrics and vmtx, both validated; false when either is missing or short.
bool LoadVerticalMetrics(FT_Face face, RealizedFont& font) {
    FT_ULong vheaLength = 0;
    FT_ULong vmtxLength = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_vhea, 0, nullptr, &vheaLength) != 0 || vheaLength < 36 ||
        FT_Load_Sfnt_Table(face, TTAG_vmtx, 0, nullptr, &vmtxLength) != 0) {
        return false;
    }
    std::vector<FT_Byte> vhea(vheaLength);
    std::vector<FT_Byte> vmtx(vmtxLength);
    if (FT_Load_Sfnt_Table(face, TTAG_vhea, 0, vhea.data(), &vheaLength) != 0 ||
        (vmtxLength > 0 && FT_Load_Sfnt_Table(face, TTAG_vmtx, 0, vmtx.data(), &vmtxLength) != 0)) {
        return false;
    }
    const unsigned longMetrics = static_cast<unsigned>(vhea[34] << 8 | vhea[35]);
    const auto glyphs = static_cast<unsigned>(std::max<FT_Long>(face->num_glyphs, 0));
    if (longMetrics == 0 || longMetrics > glyphs ||
        vmtxLength < 4ull * longMetrics + 2ull * (glyphs - longMetrics)) {
        return false;
    }
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(vmtx[at] << 8 | vmtx[at + 1]);
    };
    font.vAdvances.resize(longMetrics);
    font.vTopBearings.resize(glyphs);
    for (unsigned g = 0; g < glyphs; ++g) {
        if (g < longMetrics) {
            font.vAdvances[g] = u16(4u * g);
            font.vTopBearings[g] = static_cast<std::int16_t>(u16(4u * g + 2));
        } else {
            font.vTopBearings[g] =
                static_cast<std::int16_t>(u16(4u * longMetrics + 2u * (g - longMetrics)));
        }
    }
    return true;
}

int Scaled(long long units, const RealizedFont& font) {
    return static_cast<int>(ScaleRound(units, font.ppem, font.upem));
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
    tm.tmInternalLeading = std::max(0, tm.tmHeight - font.ppem);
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
std::shared_ptr<RealizedFont> OpenSized(const FtLibrary& library, const FaceFile& file,
                                        const LOGFONTA& lf) {
    auto font = std::make_shared<RealizedFont>();
    font->library = library;
    font->face = OpenFace(library, file);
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
    // cell height the em is the largest whose cell is at most half a pixel taller than the
    // height: ppem * (ascent + descent) / upem <= height + 1/2. Measured on the reference:
    // VL Gothic (1270 units of cell per 1000) at height 16 gets a 12-pixel em where rounding
    // 12.6 would give 13; WenQuanYi Zen Hei (1290 per 1024) at 12 gets 9, not 10, and at 16 13.
    const long long height = lf.lfHeight == 0 ? kDefaultCellHeight : lf.lfHeight;
    long long ppem =
        height > 0 ? (2 * height + 1) * font->upem / (2 * (winAscent + winDescent)) : -height;
    ppem = std::clamp<long long>(ppem, 1, kMaxPpem);
    font->ppem = static_cast<int>(ppem);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) {
        return nullptr;
    }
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

    FaceFile file;
    bool vertical = false;
    if (wantsVertical && MatchCjkFile(library, family, lf, file)) {
        vertical = true;
    } else if (wantsVertical) {
        // No font with a CJK code page: the default face, horizontal.
        if (!MatchFile(std::string{}, lf, file)) {
            return nullptr;
        }
    } else if (!MatchFile(family, lf, file)) {
        return nullptr;
    }

    std::shared_ptr<RealizedFont> font = OpenSized(library, file, lf);
    if (!font) {
        return nullptr;
    }
    font->vertical = vertical;
    const auto [charSet, script] = CharSetAndScript(lf.lfCharSet, font->codePages);
    font->charSet = charSet;
    FillMetrics(*font, lf);
    if (vertical) {
        LoadVerticalMetrics(font->face.get(), *font);
        font->hbBlob.reset(hb_blob_create_from_file(file.path.c_str()));
        font->hbFace.reset(hb_face_create(font->hbBlob.get(), static_cast<unsigned>(file.index)));
        font->gsub.reset(hb_face_reference_table(font->hbFace.get(), HB_OT_TAG_GSUB));
        font->verticalLookups = VerticalLookups(font->hbFace.get(), script);
    }
    return font;
}

} // namespace standin
