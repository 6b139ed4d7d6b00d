// What fontconfig lists: the installed faces of its current configuration, read once into a
// compact index, and its order of preference for a request. The only user of fontconfig.
#pragma once

#include "font/face/catalogue/font_scanner.h"
#include "font/face/face_facts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin {

// One face of fontconfig's order of preference for a request.
struct SortedFace {
    FaceFile file;
    // fontconfig's only family for it is the stem of its file name: one it made up.
    bool familyFromFileName = false;
};
// True when two names are equal ignoring ASCII case and spaces: how fontconfig matches a family
// it is asked for.
bool LooselyEqual(const char* a, const std::string& b);

// The installed faces in fontconfig's order of preference for the family (empty: the default
// face) with the request's weight and slant.
std::vector<SortedFace> SortedFor(const std::string& family, const LOGFONTA& lf);

// The installed faces of one fontconfig configuration, with what the choice of a face asks of
// each: its file and index, its family and full names, whether it is TrueType or CFF, whether its
// family was made up from its file name. Strings point into fontconfig's own data, kept alive by
// the reference the listing holds to the configuration.
class Listing {
public:
    // The listing of the current configuration: read again when another configuration became
    // current or fonts were added to its sets, otherwise the one read before (so a run reads
    // fontconfig's list once, however many fonts it realises). Null without a configuration.
    static std::shared_ptr<const Listing> Current();
    // Forgets the listing kept for the current configuration.
    static void Forget();

    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // The configuration it was read under (an identity only).
    const void* Configuration() const { return config_; }

    // Which faces are listed under `family` (a family or full name of theirs LooselyEqual to it),
    // by their place in the listing: one pass over the names.
    std::vector<bool> ListedUnder(const std::string& family) const;
    // Each face `listed` marks, in fontconfig's order; a face without a file is visited as an
    // empty FaceFile.
    void ForEachListed(const std::vector<bool>& listed,
                       const std::function<void(const FaceFile&)>& visit) const;
    // Each TrueType or CFF face whose only family fontconfig made up from its file name (it could
    // read none of the face's names), other than those `listed` marks.
    void ForEachNamedAfterFile(const std::vector<bool>& listed,
                               const std::function<void(const FaceFile&)>& visit) const;
    // Each TrueType or CFF face `listed` does not mark.
    void ForEachOtherSfnt(const std::vector<bool>& listed,
                          const std::function<void(const FaceFile&)>& visit) const;
    // The configuration's font directories, each subdirectory fontconfig scans included.
    const std::vector<std::string>& Directories() const { return directories_; }
    // The faces listed of the files directly in `directory`, in fontconfig's order (an empty list
    // for none; every directory's list is made on first use).
    const ListedFiles& FilesIn(std::string_view directory) const;
    // The same in brief (kept from the reading of the list).
    ListedSummary SummaryOf(std::string_view directory) const;

private:
    struct Face {
        const char* path = nullptr; // null: fontconfig names no file
        int index = 0;
        bool sfnt = false;
        bool familyFromFileName = false;
        std::uint32_t firstName = 0; // families then full names, in names_
        std::uint32_t nameCount = 0;
    };
    struct SetState {
        const void* set = nullptr;
        int count = 0;
        const void* fonts = nullptr;
    };

    explicit Listing(void* config);
    void Read(); // the configuration's faces and folders, for the constructor
    bool Unchanged() const;
    static FaceFile FileOf(const Face& face);

    void* config_;
    std::vector<Face> faces_;
    std::vector<const char*> names_;
    std::vector<std::string> directories_;
    SetState sets_[2];
    std::unordered_map<std::string_view, ListedSummary> summaries_;
    mutable std::unique_ptr<std::unordered_map<std::string_view, ListedFiles>> files_;
};

} // namespace standin
