// The catalogue of installed faces: what fontconfig lists (font_listing.cpp), the faces of the
// font directories' files that it left out (font_scanner.cpp, with the scans kept between runs in
// font_scan_cache.cpp), and what has been learnt of them under the current configuration
// (font_catalogue_cache.h), put together for the choice of a face.
#include "font_catalogue.h"
#include "standin_font_caches.h"

#include "font_catalogue_cache.h"
#include "font_config_default.h"
#include "font_listing.h"
#include "font_scan_cache.h"
#include "font_scanner.h"

namespace standin {
namespace {

CatalogueCache& TheCache() {
    static CatalogueCache cache;
    return cache;
}

// The current listing, with the cache made that of its configuration.
std::shared_ptr<const Listing> CurrentListing() {
    std::shared_ptr<const Listing> listing = Listing::Current();
    TheCache().Follow(listing);
    return listing;
}

} // namespace

FamilyFonts::FamilyFonts(std::string family)
    : family_(std::move(family)), listing_(CurrentListing()) {}

FamilyFonts::~FamilyFonts() = default;

const std::vector<bool>& FamilyFonts::Listed() const {
    if (!listed_) {
        listed_ = listing_ ? listing_->ListedUnder(family_) : std::vector<bool>{};
    }
    return *listed_;
}

void FamilyFonts::ForEachListed(const std::function<void(const FaceFile&)>& visit) const {
    if (listing_) {
        listing_->ForEachListed(Listed(), visit);
    }
}

void FamilyFonts::ForEachNamedAfterFile(const std::function<void(const FaceFile&)>& visit) const {
    if (listing_) {
        listing_->ForEachNamedAfterFile(Listed(), visit);
    }
}

void FamilyFonts::ForEachOtherSfnt(const std::function<void(const FaceFile&)>& visit) const {
    if (listing_) {
        listing_->ForEachOtherSfnt(Listed(), visit);
    }
}

std::vector<SortedFace> FamilyFonts::Sorted(const LOGFONTA& lf) const {
    return SortedFor(family_, lf);
}

// Each directory is examined once while the configuration is current, as fontconfig reads its
// cache once (a face matched later costs one look-up a directory). Which of a directory's files
// may hold faces fontconfig left out is kept between runs under the directory's identity and what
// fontconfig lists of it, so a run reads a directory again only when either changed; the files
// named are examined on every run.
std::vector<const FaceFacts*> UnopenedFaces() {
    std::vector<const FaceFacts*> found;
    const auto listing = CurrentListing();
    if (!listing) {
        return found;
    }
    CatalogueCache& cache = TheCache();
    auto& byDirectory = cache.unlistedByDirectory;
    for (const std::string& directory : listing->Directories()) {
        auto known = byDirectory.find(directory);
        if (known == byDirectory.end()) {
            std::vector<FaceFacts> faces;
            DirectoryKey key;
            bool settled = false;
            if (KeyOf(directory, listing->SummaryOf(directory), key, settled)) {
                const std::vector<std::string>* scanned = cache.Scans().Find(directory, key);
                if (scanned == nullptr || !scanned->empty()) {
                    const ListedFiles& listed = listing->FilesIn(directory);
                    std::vector<std::string> names;
                    if (scanned == nullptr) {
                        names = FilesToExamine(directory, listed);
                        if (settled) {
                            cache.Scans().Record(directory, key, names);
                        }
                        scanned = &names;
                    }
                    faces = UnlistedFacesIn(directory, *scanned, listed);
                }
            }
            known = byDirectory.emplace(directory, std::move(faces)).first;
        }
        for (const FaceFacts& face : known->second) {
            found.push_back(&face);
        }
    }
    cache.Scans().Prune(listing->Directories());
    cache.Scans().Save();
    return found;
}

// Kept so that a search for a CJK font opens each file at most once while the configuration is
// current.
std::optional<std::uint32_t> KnownCodePages(const FaceFile& face) {
    CurrentListing();
    const auto& known = TheCache().codePages;
    const auto it = known.find({face.path, face.index});
    return it != known.end() ? std::optional<std::uint32_t>(it->second) : std::nullopt;
}

void KeepCodePages(const FaceFile& face, std::uint32_t pages) {
    CurrentListing();
    TheCache().codePages[{face.path, face.index}] = pages;
}

} // namespace standin

extern "C" void StandinResetFontCaches(void) {
    standin::ConfigurationMadeOutside();
    standin::TheCache().Forget();
    standin::Listing::Forget();
}
