// The catalogue of installed faces: what fontconfig lists (font_listing.cpp), the faces of the
// font directories' files that it left out (font_scanner.cpp, with the scans kept between runs in
// font_scan_cache.cpp), and what has been learnt of them under the current configuration
// (font_catalogue_cache.h), put together for the choice of a face.
#include "font/face/catalogue/font_catalogue.h"
#include "standin_font_caches.h"

#include "font/face/catalogue/font_catalogue_cache.h"
#include "font/face/catalogue/font_config_default.h"
#include "font/face/catalogue/font_listing.h"
#include "font/face/catalogue/font_scan_cache.h"
#include "font/face/catalogue/font_scanner.h"

#include <iterator>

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

// The directory's key as the catalogue first saw it under the current configuration; null for a
// directory that is not one of the configuration's font directories or cannot be examined.
const CatalogueCache::Key* KeyOfDirectory(const Listing& listing, const std::string& directory) {
    auto& keys = TheCache().keys;
    if (keys.empty()) {
        for (const std::string& known : listing.Directories()) {
            keys.emplace(known, std::nullopt);
        }
    }
    const auto found = keys.find(directory);
    if (found == keys.end()) {
        return nullptr;
    }
    if (!found->second) {
        CatalogueCache::Key key;
        if (!KeyOf(directory, listing.SummaryOf(directory), key.key, key.settled)) {
            return nullptr;
        }
        found->second = key;
    }
    return &*found->second;
}

// The folder and the name of a font file's path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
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
// named (those that gave faces when it was read) are examined on every run.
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
            if (const CatalogueCache::Key* kept = KeyOfDirectory(*listing, directory)) {
                const DirectoryKey& key = kept->key;
                const bool settled = kept->settled;
                const std::vector<std::string>* scanned = cache.Scans().Find(directory, key);
                if (scanned == nullptr || !scanned->empty()) {
                    const ListedFiles& listed = listing->FilesIn(directory);
                    if (scanned == nullptr) {
                        // Of the files that may hold faces, those that hold none (a font that
                        // FreeType opens and fontconfig's rules leave out, a refused one) are not
                        // kept: a later run reads only the files that gave faces.
                        std::vector<std::string> giving;
                        for (std::string& name : FilesToExamine(directory, listed)) {
                            std::vector<FaceFacts> read =
                                UnlistedFacesIn(directory, {name}, listed);
                            if (!read.empty()) {
                                std::move(read.begin(), read.end(), std::back_inserter(faces));
                                giving.push_back(std::move(name));
                            }
                        }
                        if (settled) {
                            cache.Scans().Record(directory, key, std::move(giving));
                        }
                    } else {
                        faces = UnlistedFacesIn(directory, *scanned, listed);
                    }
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

std::optional<FaceNames> KnownNames(const FaceFile& face) {
    const auto listing = CurrentListing();
    CatalogueCache& cache = TheCache();
    if (const auto known = cache.faceNames.find({face.path, face.index});
        known != cache.faceNames.end()) {
        return known->second;
    }
    const auto [directory, file] = SplitPath(face.path);
    const CatalogueCache::Key* key =
        listing && !file.empty() ? KeyOfDirectory(*listing, directory) : nullptr;
    if (key == nullptr) {
        return std::nullopt;
    }
    const FaceNames* kept = cache.Scans().FindNames(directory, key->key, file, face.index);
    if (kept == nullptr) {
        return std::nullopt;
    }
    cache.faceNames[{face.path, face.index}] = *kept;
    return *kept;
}

// The choice asks for a face's names before it reads the font directories (UnopenedFaces), which
// writes what was recorded here with their scans.
void KeepNames(const FaceFile& face, FaceNames names) {
    const auto listing = CurrentListing();
    CatalogueCache& cache = TheCache();
    const auto [directory, file] = SplitPath(face.path);
    const CatalogueCache::Key* key =
        listing && !file.empty() ? KeyOfDirectory(*listing, directory) : nullptr;
    if (key != nullptr && key->settled) {
        cache.Scans().RecordNames(directory, key->key, file, face.index, names);
    }
    cache.faceNames[{face.path, face.index}] = std::move(names);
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
