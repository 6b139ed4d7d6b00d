// The installed faces (font_catalogue.cpp; SortedFor in font_listing.cpp).
#pragma once

#include "face_facts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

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

// The code pages of a face the substitute search has opened under the current configuration (0
// for one it cannot use); none when it has not opened it.
std::optional<std::uint32_t> KnownCodePages(const FaceFile& face);
// Keeps what the substitute search learnt of a face's code pages.
void KeepCodePages(const FaceFile& face, std::uint32_t pages);

} // namespace standin
