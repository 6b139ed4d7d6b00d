// What the font catalogue learns while one fontconfig configuration stays current: the faces of
// the files it left out, by font directory, the code pages of the files the substitute search
// opened, the names of faces opened only to read them, and the keys of the font directories; and
// the scans of font directories kept between runs. One object, passed to what fills
// it, emptied when another configuration is current.
#pragma once

#include "font/face/catalogue/font_listing.h"
#include "font/face/catalogue/font_scan_cache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class CatalogueCache {
public:
    // Makes the cache that of the listing's configuration, emptying it first when it was filled
    // under another one. The listing is kept: the faces learnt point into neither, but the
    // configuration it holds keeps another configuration from taking its address.
    void Follow(std::shared_ptr<const Listing> listing) {
        if (!listing || !listing_ || listing->Configuration() != listing_->Configuration()) {
            Forget();
        }
        listing_ = std::move(listing);
    }
    void Forget() {
        unlistedByDirectory.clear();
        codePages.clear();
        faceNames.clear();
        keys.clear();
        listing_.reset();
        scans_.reset();
    }

    // The scans kept between runs, read from the user's cache folder on first use.
    ScanCache& Scans() {
        if (!scans_) {
            scans_ = std::make_unique<ScanCache>(ScanCache::DefaultLocation());
        }
        return *scans_;
    }

    // The faces fontconfig left out that the platform lists, by font directory.
    std::map<std::string, std::vector<FaceFacts>> unlistedByDirectory;
    // The CJK and other code pages of the faces the substitute search opened (0: unusable).
    std::map<std::pair<std::string, int>, std::uint32_t> codePages;
    // The names of the faces opened only to read them.
    std::map<std::pair<std::string, int>, FaceNames> faceNames;
    // Each font directory's key as it was first looked at, and whether it had settled; none for
    // a directory that is not one of the configuration's or cannot be examined.
    struct Key {
        DirectoryKey key;
        bool settled = false;
    };
    std::map<std::string, std::optional<Key>, std::less<>> keys;

private:
    std::shared_ptr<const Listing> listing_;
    std::unique_ptr<ScanCache> scans_;
};

} // namespace standin
