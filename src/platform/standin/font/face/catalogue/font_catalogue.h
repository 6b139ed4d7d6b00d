// The installed faces (font_catalogue.cpp).
#pragma once

#include "font/face/catalogue/font_listing.h"
#include "font/face/catalogue/font_scan_cache.h"
#include "font/face/face_facts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The faces of files in fontconfig's font directories that it does not list and that the
// platform would (read by hand). Valid until the current configuration changes or the caches are
// reset.
std::vector<const FaceFacts*> UnopenedFaces();

// The installed faces as they stand to one requested family, under the configuration current when
// it is made: the family is looked up once (and only when a question needs it), and every
// question after that is about it.
class FamilyFonts {
public:
    explicit FamilyFonts(std::string family);
    ~FamilyFonts();
    FamilyFonts(const FamilyFonts&) = delete;
    FamilyFonts& operator=(const FamilyFonts&) = delete;

    const std::string& Family() const { return family_; }
    // Each face that fontconfig lists under the family (a family or full name equal to it ignoring
    // case and blanks). A listed font without a file is visited as an empty FaceFile.
    void ForEachListed(const std::function<void(const FaceFile&)>& visit) const;
    // Each TrueType or CFF face that fontconfig lists under a family made up from its file name (it
    // could read none of the face's names), other than the family.
    void ForEachNamedAfterFile(const std::function<void(const FaceFile&)>& visit) const;
    // Each TrueType or CFF face that fontconfig does not list under the family.
    void ForEachOtherSfnt(const std::function<void(const FaceFile&)>& visit) const;
    // The installed faces in fontconfig's order of preference for the family (empty: the default
    // face) with the request's weight and slant.
    std::vector<SortedFace> Sorted(const LOGFONTA& lf) const;

private:
    const std::vector<bool>& Listed() const;

    std::string family_;
    std::shared_ptr<const Listing> listing_;
    mutable std::optional<std::vector<bool>> listed_; // by place in the listing
};

// What was learnt of the names of a face the choice opened only to read them (one fontconfig
// lists under a family made up from its file name), in this process or, kept with the scan of its
// font directory, in an earlier run while the directory stays as it was; none when nothing is
// known.
std::optional<FaceNames> KnownNames(const FaceFile& face);
// Keeps what the choice learnt of such a face's names, for this process and, when its directory
// has settled, for later runs (written with the directories' scans).
void KeepNames(const FaceFile& face, FaceNames names);

// The code pages of a face the substitute search has opened under the current configuration (0
// for one it cannot use); none when it has not opened it.
std::optional<std::uint32_t> KnownCodePages(const FaceFile& face);
// Keeps what the substitute search learnt of a face's code pages.
void KeepCodePages(const FaceFile& face, std::uint32_t pages);

} // namespace standin
