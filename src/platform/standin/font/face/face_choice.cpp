// The choice of a face: the installed face that answers to the requested name, nearest to the
// request, and the substitute when none answers. The cases that hold each rule are listed in
// docs/rendering-rules.md.
#include "font/face/face_choice.h"
#include "font/face/catalogue/font_catalogue.h"
#include "font/face/face_names.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace standin {
namespace {

// Weights above this count as bold (500, the medium weight).
constexpr int kMediumWeight = 500;

// OS/2 fsSelection bits that make a face italic and bold.
constexpr std::uint16_t kSelectionItalic = 1u << 0;
constexpr std::uint16_t kSelectionBold = 1u << 5;

// A face that answers to the name, with its full name (what tells such faces apart).
struct Answering {
    std::u16string fullName;
    FaceFacts facts;
};

// The facts of an opened face, or empty facts for one the choice passes over; the debug output
// names why.
FaceFacts Opened(FaceRead<FaceFacts> read, const FaceFile& file) {
    if (read) {
        return std::move(*read);
    }
    if (FontDebugOn()) {
        FontDebugLine("passed over " + file.path + " #" + std::to_string(file.index) + ": " +
                      Describe(read.error()));
    }
    return {};
}

} // namespace

// The platform takes, of the faces of the family that answer, one of those nearest to the
// request. Rule: a face is italic or bold by OS/2's fsSelection alone (bits 0 and 5), not by
// head's macStyle, the oblique bit or the weight class. That a wrong slant weighs more than a
// wrong boldness is assumed, not measured.
int Distance(std::uint16_t selection, const LOGFONTA& lf) {
    const bool bold = (selection & kSelectionBold) != 0;
    const bool italic = (selection & kSelectionItalic) != 0;
    return (italic != (lf.lfItalic != 0) ? 2 : 0) + (bold != (lf.lfWeight > kMediumWeight) ? 1 : 0);
}

// Rule: of equal faces, the platform takes the file whose name sorts first, whatever the order
// the files were installed in (then the lower face index).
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

// Rule: the platform keeps one face per full name (compared ignoring case; faces without one
// share the empty name); the other is never offered, whatever its weight or slant. Walking the
// files in name order and each file's faces in index order, a face replaces the kept face of its
// full name only when its font revision is higher and the kept face comes from another file.
std::vector<std::size_t> OnePerFullName(const std::vector<NamedFace>& faces) {
    std::vector<std::size_t> order(faces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return SortsBefore(faces[a].file, faces[b].file);
    });
    std::vector<std::size_t> kept;
    for (const std::size_t i : order) {
        const NamedFace& face = faces[i];
        const auto same = std::find_if(kept.begin(), kept.end(), [&](std::size_t k) {
            return faces[k].fullName == face.fullName;
        });
        if (same == kept.end()) {
            kept.push_back(i);
        } else if (face.revision > faces[*same].revision &&
                   face.file.path != faces[*same].file.path) {
            *same = i;
        }
    }
    return kept;
}

// A requested character set the font has a code page of wins; otherwise (DEFAULT_CHARSET and the
// rest) the font's code pages decide in this order: Latin-1, JIS, GB2312, Big5, Wansung, Johab; a
// font with none of them is ANSI. The code pages of a character set are those the substitute
// search asks for (CodePagesFor).
BYTE RealizedCharSet(BYTE requested, std::uint32_t pages) {
    static constexpr BYTE kInOrder[] = {ANSI_CHARSET, SHIFTJIS_CHARSET, GB2312_CHARSET,
                                        CHINESEBIG5_CHARSET, HANGUL_CHARSET};
    for (const BYTE charSet : kInOrder) {
        if (charSet == requested && (pages & CodePagesFor(charSet)) != 0) {
            return charSet;
        }
    }
    for (const BYTE charSet : kInOrder) {
        if ((pages & CodePagesFor(charSet)) != 0) {
            return charSet;
        }
    }
    return ANSI_CHARSET;
}

// DEFAULT_CHARSET and the unknown character sets stand for ANSI, the character set of the
// platform's default (Western) locale.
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

namespace {

// The installed face that answers to `family` and is usable, nearest to the request; empty facts
// when none answers. Of equals, the face whose file name sorts first.
FaceFacts FindAnswering(const FtLibrary& library, const FamilyFonts& fonts, const LOGFONTA& lf,
                        Examined& examined) {
    const std::u16string wanted = Wide(fonts.Family());
    // The faces that answer (kept one per full name below; the faces without one count as one).
    std::vector<Answering> faces;
    const auto add = [&](Answering answering) { faces.push_back(std::move(answering)); };
    // `namedAfterFile`: a face fontconfig lists under a family made up from its file name, opened
    // only to read its names; what they are is kept (KeepNames), so that it is opened again only
    // when it answers.
    const auto consider = [&](const FaceFile& file, bool listed, bool namedAfterFile) {
        const std::pair key{file.path, file.index};
        if (!examined.opened.insert(key).second) {
            return; // considered already
        }
        if (namedAfterFile) {
            if (const std::optional<FaceNames> known = KnownNames(file);
                known && !AnswersTo(known->names, wanted)) {
                if (known->usable && !known->hasFamily) {
                    examined.nameless.insert(key);
                }
                return;
            }
        }
        FaceFacts candidate = Opened(OpenFacts(library, file), file);
        // (Empty for a face FreeType cannot open or that is not usable.)
        const std::vector<sfnt::NameRecord>& records = NamesOf(candidate);
        if (namedAfterFile) {
            KeepNames(file, FaceNames{static_cast<bool>(candidate.face), HasFamilyRecord(records),
                                      ListedNames(records)});
        }
        if (!candidate.face || !AnswersTo(records, wanted)) {
            if (listed) {
                examined.notAnswering.insert(key);
            }
            if (candidate.face && !HasFamilyRecord(records)) {
                examined.nameless.insert(key);
            }
            return;
        }
        std::u16string fullName = FullNameKey(records);
        add(Answering{std::move(fullName), std::move(candidate)});
    };
    fonts.ForEachListed([&](const FaceFile& file) { consider(file, true, false); });
    // A face whose names fontconfig could read none of (a name table whose record count runs past
    // the table, say) is listed under its file name; its own names, read as the platform reads
    // them, decide.
    fonts.ForEachNamedAfterFile([&](const FaceFile& file) { consider(file, false, true); });
    for (const FaceFacts* unopened : UnopenedFaces()) {
        if (AnswersTo(unopened->records, wanted)) {
            add(Answering{FullNameKey(unopened->records), CopyWithoutNames(*unopened)});
        }
    }
    if (faces.empty()) {
        // fontconfig lists a font under the families it could read: one whose family record it
        // could not read (a record of odd length, one that starts with NUL, an encoding it does
        // not decode) is listed under another platform's family or under its file name. So when
        // no font listed under the name answers, the names of every other installed TrueType or
        // CFF font are read, as the platform reads them. This costs a run that is about to take
        // a substitute, never one that finds the font it asks for.
        fonts.ForEachOtherSfnt([&](const FaceFile& file) { consider(file, false, false); });
    }
    std::vector<NamedFace> named;
    named.reserve(faces.size());
    for (const Answering& face : faces) {
        named.push_back(NamedFace{face.facts.file, face.fullName, face.facts.revision});
    }
    Answering* best = nullptr;
    int bestDistance = 0;
    for (const std::size_t i : OnePerFullName(named)) {
        Answering& face = faces[i];
        const int distance = Distance(face.facts.selection, lf);
        if (best == nullptr || distance < bestDistance ||
            (distance == bestDistance && SortsBefore(face.facts.file, best->facts.file))) {
            best = &face;
            bestDistance = distance;
        }
    }
    return best != nullptr ? std::move(best->facts) : FaceFacts{};
}

// The substitute when no font answers (with `cjk`, one with a CJK code page); empty facts when
// none.
// Rule: first a usable font with name records but no family record: the platform lists it under
// an empty family, which comes before every other.
// Then, in fontconfig's order of preference for the request, the first usable font that fontconfig
// does not list under the requested name (those were examined and do not answer to it). With `cjk`,
// only fonts with a CJK code page count, and one that also has a code page of the requested
// character set comes first (the platform, asked with DEFAULT_CHARSET for a face it cannot offer in
// the vertical form, takes a CJK font that also has Latin-1 over one that has not).
FaceFacts Substitute(const FtLibrary& library, const FamilyFonts& fonts, const LOGFONTA& lf,
                     bool cjk, const Examined& examined) {
    const std::vector<SortedFace> sorted = fonts.Sorted(lf);
    // Opens a font for the search, unless it is known to lack the CJK code page the vertical
    // form needs; empty when it is unusable or lacks one.
    const auto open = [&](const FaceFile& file) -> FaceFacts {
        if (const std::optional<std::uint32_t> known = KnownCodePages(file);
            cjk && known && (*known & kCodePagesCjk) == 0) {
            return {};
        }
        FaceFacts candidate = Opened(OpenFacts(library, file), file);
        const std::uint32_t pages = candidate.face ? candidate.codePages : 0;
        KeepCodePages(file, pages);
        if (cjk && (pages & kCodePagesCjk) == 0) {
            return {};
        }
        return candidate;
    };
    for (const SortedFace& font : sorted) {
        const std::pair key{font.file.path, font.file.index};
        // fontconfig names a font without a family after its file (or after its typographic
        // family, which the fonts examined for the name show).
        const bool maybeNameless = examined.nameless.count(key) != 0 ||
                                   (examined.opened.count(key) == 0 && font.familyFromFileName);
        if (!maybeNameless) {
            continue;
        }
        FaceFacts candidate = open(font.file);
        if (candidate.face && !HasFamilyRecord(NamesOf(candidate))) {
            return candidate;
        }
    }
    const std::uint32_t wanted = CodePagesFor(lf.lfCharSet);
    FaceFacts anyCjk;
    for (const SortedFace& font : sorted) {
        if (examined.notAnswering.count({font.file.path, font.file.index}) != 0) {
            continue;
        }
        FaceFacts candidate = open(font.file);
        if (!candidate.face) {
            continue;
        }
        if (!cjk || (candidate.codePages & wanted) != 0) {
            return candidate;
        }
        if (!anyCjk.face) {
            anyCjk = std::move(candidate);
        }
    }
    return anyCjk;
}

} // namespace

// Rule: the vertical-writing form ("@" before the family) is offered by a font with a CJK code
// page: the one that answers to the family when it has one, else the substitute with one; without
// any, the default face draws the horizontal form. A font FreeType cannot open that answers to the
// family (and, for the vertical form, has a CJK code page) comes first: nothing is drawn with it.
FaceRead<Choice> ChooseFace(const FtLibrary& library, const std::string& name, const LOGFONTA& lf) {
    const bool wantsVertical = !name.empty() && name.front() == '@';
    const std::string family = wantsVertical ? name.substr(1) : name;
    const FamilyFonts fonts(family);
    Examined examined;
    FaceFacts chosen;
    if (!family.empty()) {
        chosen = FindAnswering(library, fonts, lf, examined);
    }
    if (chosen.readByHand && (!wantsVertical || (chosen.codePages & kCodePagesCjk) != 0)) {
        return Fail(FontFault::NotOpened);
    }
    bool vertical = false;
    if (wantsVertical) {
        if (chosen.face && (chosen.codePages & kCodePagesCjk) != 0) {
            vertical = true;
        } else {
            chosen = Substitute(library, fonts, lf, true, examined);
            vertical = static_cast<bool>(chosen.face);
        }
    }
    if (!chosen.face) {
        // Without a CJK font for the vertical form, the substitute for an empty name.
        chosen = wantsVertical
                     ? Substitute(library, FamilyFonts(std::string{}), lf, false, examined)
                     : Substitute(library, fonts, lf, false, examined);
    }
    if (!chosen.face) {
        return Fail(FontFault::NoUsableFace);
    }
    return Choice{std::move(chosen), vertical};
}

} // namespace standin
