// The face that answers to a name and the form it is drawn in, or the substitute (face_choice.cpp).
#pragma once

#include "font/face/face_facts.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// ---- OS/2 code pages (ulCodePageRange1 bits) ----------------------------------------------------

inline constexpr std::uint32_t kCodePageLatin1 = 1u << 0;
inline constexpr std::uint32_t kCodePageJis = 1u << 17;
inline constexpr std::uint32_t kCodePageGb2312 = 1u << 18;
inline constexpr std::uint32_t kCodePageWansung = 1u << 19;
inline constexpr std::uint32_t kCodePageBig5 = 1u << 20;
inline constexpr std::uint32_t kCodePageJohab = 1u << 21;
inline constexpr std::uint32_t kCodePagesCjk =
    kCodePageJis | kCodePageGb2312 | kCodePageWansung | kCodePageBig5 | kCodePageJohab;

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
    std::u16string fullName;   // case folded (FullNameKey); empty when the face has none
    std::int32_t revision = 0; // head.fontRevision, 16.16
};
// The faces the platform keeps of those that answer, one per full name: indices into `faces`, in
// the order of their files (SortsBefore).
std::vector<std::size_t> OnePerFullName(const std::vector<NamedFace>& faces);
// How far a face is from the requested slant and boldness (0: as asked).
int Distance(std::uint16_t selection, const LOGFONTA& lf);
// True when `a` comes before `b` among equal faces.
bool SortsBefore(const FaceFile& a, const FaceFile& b);
// The code pages that serve a requested character set.
std::uint32_t CodePagesFor(BYTE charSet);
// The character set a font with code pages `pages` (OS/2 ulCodePageRange1) is realised with, in
// either form (tmCharSet), for a requested one.
BYTE RealizedCharSet(BYTE requested, std::uint32_t pages);
// The face a request's name comes to, open, and the form it is drawn in.
struct Choice {
    FaceFacts facts;
    bool vertical = false; // drawn in the vertical-writing form
};
// The face for the requested face name (a leading "@" asks for the vertical-writing form): the
// installed face that answers to it, nearest to the request, or the substitute; the reason when
// none can be drawn with (NotOpened: the face that answers is one FreeType cannot open;
// NoUsableFace: no installed face at all).
FaceRead<Choice> ChooseFace(const FtLibrary& library, const std::string& name, const LOGFONTA& lf);

} // namespace standin
