// fontconfig's list of installed faces, read once per configuration, and its order of preference
// for a request.
#include "font/face/catalogue/font_listing.h"

#include "font/face/catalogue/font_config_default.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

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

constexpr FcSetName kSets[2] = {FcSetSystem, FcSetApplication};

// The strings of one object of a pattern, up to the first value that is not a string.
template <typename Visit> void ForEachString(FcPattern* pattern, const char* object, Visit visit) {
    FcPatternIter iter;
    if (!FcPatternFindIter(pattern, &iter, object)) {
        return;
    }
    const int count = FcPatternIterValueCount(pattern, &iter);
    for (int i = 0; i < count; ++i) {
        FcValue value;
        if (FcPatternIterGetValue(pattern, &iter, i, &value, nullptr) != FcResultMatch ||
            value.type != FcTypeString || value.u.s == nullptr) {
            return;
        }
        visit(reinterpret_cast<const char*>(value.u.s));
    }
}

// The first integer of one object of a pattern, or `fallback`.
int IntegerOr(FcPattern* pattern, const char* object, int fallback) {
    FcPatternIter iter;
    FcValue value;
    if (FcPatternFindIter(pattern, &iter, object) &&
        FcPatternIterGetValue(pattern, &iter, 0, &value, nullptr) == FcResultMatch &&
        value.type == FcTypeInteger) {
        return value.u.i;
    }
    return fallback;
}

// True when `family` is the file name of `path` without its extension: the family fontconfig
// makes up for a font whose names it cannot read.
bool IsFileStem(const char* path, const char* family) {
    std::string_view stem = path;
    stem.remove_prefix(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    return stem == family;
}

// True when fontconfig reads the font as TrueType or CFF outlines in an sfnt file, the fonts the
// platform lists.
bool IsSfntFormat(const char* format) {
    return std::strcmp(format, "TrueType") == 0 || std::strcmp(format, "CFF") == 0;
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

// The directory and name of a face's file; false when it names none.
bool Split(const char* file, std::string_view& directory, std::string_view& name) {
    if (file == nullptr) {
        return false;
    }
    const std::string_view path = file;
    const std::size_t slash = path.find_last_of('/');
    directory = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
    name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return true;
}

// Adds each face with a file to the entry of its file's directory in `byDirectory`, as
// add(entry, file name, face index). fontconfig lists the faces of one directory together, so the
// directory of a face is most often that of the face before it and is looked up once a run of them.
template <class Faces, class Entry, class Add>
void ByDirectory(const Faces& faces, std::unordered_map<std::string_view, Entry>& byDirectory,
                 Add add) {
    std::string_view lastDirectory;
    Entry* last = nullptr;
    std::string_view directory;
    std::string_view name;
    for (const auto& face : faces) {
        if (!Split(face.path, directory, name)) {
            continue;
        }
        if (last == nullptr || directory != lastDirectory) {
            last = &byDirectory[directory];
            lastDirectory = directory;
        }
        add(*last, name, face.index);
    }
}

// A directory without its trailing slash: how it is found among those of the listed files.
std::string_view WithoutTrailingSlash(std::string_view directory) {
    if (!directory.empty() && directory.back() == '/') {
        directory.remove_suffix(1);
    }
    return directory;
}

std::shared_ptr<const Listing>& Kept() {
    static std::shared_ptr<const Listing> kept;
    return kept;
}

} // namespace

// Each pattern is read once, by object rather than by value (one look-up of an object's name a
// pattern), so that the listing costs a small part of what fontconfig's own match of the request
// costs over the same patterns.
Listing::Listing(void* config) : config_(FcConfigReference(static_cast<FcConfig*>(config))) {
    try {
        Read();
    } catch (...) {
        // The free store refused memory: the destructor does not run for a half-made listing.
        FcConfigDestroy(static_cast<FcConfig*>(config_));
        throw;
    }
}

void Listing::Read() {
    FcConfig* fc = static_cast<FcConfig*>(config_);
    std::size_t total = 0;
    for (const FcSetName which : kSets) {
        const FcFontSet* set = FcConfigGetFonts(fc, which);
        total += set != nullptr ? static_cast<std::size_t>(set->nfont) : 0;
    }
    faces_.reserve(total);
    names_.reserve(4 * total);
    for (int s = 0; s < 2; ++s) {
        FcFontSet* set = FcConfigGetFonts(fc, kSets[s]);
        sets_[s] = {set, set != nullptr ? set->nfont : 0, set != nullptr ? set->fonts : nullptr};
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            FcPattern* pattern = set->fonts[i];
            Face face;
            ForEachString(pattern, FC_FILE, [&](const char* file) {
                if (face.path == nullptr) {
                    face.path = file;
                }
            });
            // The upper bits select a named instance; not supported.
            face.index = IntegerOr(pattern, FC_INDEX, 0) & 0xFFFF;
            face.firstName = static_cast<std::uint32_t>(names_.size());
            ForEachString(pattern, FC_FAMILY, [&](const char* name) { names_.push_back(name); });
            const std::size_t families = names_.size() - face.firstName;
            face.familyFromFileName =
                face.path != nullptr && families == 1 && IsFileStem(face.path, names_.back());
            ForEachString(pattern, FC_FULLNAME, [&](const char* name) { names_.push_back(name); });
            face.nameCount = static_cast<std::uint32_t>(names_.size() - face.firstName);
            bool first = true;
            ForEachString(pattern, FC_FONTFORMAT, [&](const char* format) {
                face.sfnt = face.sfnt || (first && IsSfntFormat(format));
                first = false;
            });
            faces_.push_back(face);
        }
    }
    ByDirectory(faces_, summaries_, [](ListedSummary& summary, std::string_view name, int index) {
        summary.Add(name, index);
    });
    const std::unique_ptr<FcStrList, decltype(&FcStrListDone)> dirs(FcConfigGetFontDirs(fc),
                                                                    FcStrListDone);
    for (FcChar8* dir = dirs ? FcStrListNext(dirs.get()) : nullptr; dir != nullptr;
         dir = FcStrListNext(dirs.get())) {
        directories_.emplace_back(reinterpret_cast<const char*>(dir));
    }
}

Listing::~Listing() {
    FcConfigDestroy(static_cast<FcConfig*>(config_));
}

bool Listing::Unchanged() const {
    FcConfig* fc = static_cast<FcConfig*>(config_);
    for (int s = 0; s < 2; ++s) {
        FcFontSet* set = FcConfigGetFonts(fc, kSets[s]);
        const SetState now{set, set != nullptr ? set->nfont : 0,
                           set != nullptr ? set->fonts : nullptr};
        if (now.set != sets_[s].set || now.count != sets_[s].count || now.fonts != sets_[s].fonts) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<const Listing> Listing::Current() {
    MakeDefaultConfigurationOnce();
    const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> held(FcConfigReference(nullptr),
                                                                     FcConfigDestroy);
    FcConfig* config = held.get();
    if (config == nullptr) {
        Kept().reset();
        return nullptr;
    }
    std::shared_ptr<const Listing>& kept = Kept();
    // The kept listing holds a reference to its configuration, so another configuration cannot
    // have taken its address.
    if (!kept || kept->config_ != config || !kept->Unchanged()) {
        kept.reset();
        kept = std::shared_ptr<const Listing>(new Listing(config));
    }
    return kept;
}

void Listing::Forget() {
    Kept().reset();
}

FaceFile Listing::FileOf(const Face& face) {
    return face.path != nullptr ? FaceFile{face.path, face.index} : FaceFile{};
}

bool LooselyEqual(const char* a, const std::string& b) {
    std::size_t j = 0;
    for (; *a != '\0'; ++a) {
        if (*a == ' ') {
            continue;
        }
        while (j < b.size() && b[j] == ' ') {
            ++j;
        }
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (j == b.size() || lower(*a) != lower(b[j])) {
            return false;
        }
        ++j;
    }
    while (j < b.size() && b[j] == ' ') {
        ++j;
    }
    return j == b.size();
}

std::vector<bool> Listing::ListedUnder(const std::string& family) const {
    std::vector<bool> listed(faces_.size());
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const auto first = names_.begin() + faces_[i].firstName;
        listed[i] = std::any_of(first, first + faces_[i].nameCount,
                                [&](const char* name) { return LooselyEqual(name, family); });
    }
    return listed;
}

void Listing::ForEachListed(const std::vector<bool>& listed,
                            const std::function<void(const FaceFile&)>& visit) const {
    for (std::size_t i = 0; i < faces_.size() && i < listed.size(); ++i) {
        if (listed[i]) {
            visit(FileOf(faces_[i]));
        }
    }
}

void Listing::ForEachNamedAfterFile(const std::vector<bool>& listed,
                                    const std::function<void(const FaceFile&)>& visit) const {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const Face& face = faces_[i];
        if (face.familyFromFileName && face.sfnt && !(i < listed.size() && listed[i])) {
            visit(FileOf(face));
        }
    }
}

void Listing::ForEachOtherSfnt(const std::vector<bool>& listed,
                               const std::function<void(const FaceFile&)>& visit) const {
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const Face& face = faces_[i];
        if (face.sfnt && !(i < listed.size() && listed[i])) {
            visit(FileOf(face));
        }
    }
}

const ListedFiles& Listing::FilesIn(std::string_view directory) const {
    if (!files_) {
        auto files = std::make_unique<std::unordered_map<std::string_view, ListedFiles>>();
        ByDirectory(faces_, *files, [](ListedFiles& listed, std::string_view name, int index) {
            listed.push_back(ListedFile{name, index});
        });
        files_ = std::move(files);
    }
    static const ListedFiles kNone;
    const auto found = files_->find(WithoutTrailingSlash(directory));
    return found != files_->end() ? found->second : kNone;
}

ListedSummary Listing::SummaryOf(std::string_view directory) const {
    const auto found = summaries_.find(WithoutTrailingSlash(directory));
    return found != summaries_.end() ? found->second : ListedSummary{};
}

std::vector<SortedFace> SortedFor(const std::string& family, const LOGFONTA& lf) {
    std::vector<SortedFace> faces;
    FcPatternPtr pattern = RequestPattern(family, lf);
    if (!pattern) {
        return faces;
    }
    FcResult result = FcResultNoMatch;
    FcFontSetPtr sorted{FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result)};
    if (!sorted) {
        return faces;
    }
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        SortedFace face;
        const char* path = nullptr;
        ForEachString(font, FC_FILE, [&](const char* file) {
            if (path == nullptr) {
                path = file;
            }
        });
        if (path == nullptr) {
            continue;
        }
        face.file = FaceFile{path, IntegerOr(font, FC_INDEX, 0) & 0xFFFF};
        std::size_t families = 0;
        const char* family0 = nullptr;
        ForEachString(font, FC_FAMILY, [&](const char* name) {
            family0 = families == 0 ? name : family0;
            ++families;
        });
        face.familyFromFileName = families == 1 && IsFileStem(path, family0);
        faces.push_back(std::move(face));
    }
    return faces;
}

} // namespace standin
