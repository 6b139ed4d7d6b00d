// The catalogue of installed faces: what fontconfig lists (the only use of fontconfig), the faces
// of the font directories' files that it left out, and the code pages the substitute search has
// learnt. The catalogue owns the font path's caches.
#include "font_parts.h"
#include "standin_font_caches.h"

#include "font_stream.h"
#include "sfnt_reader.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <set>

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

// The file of a pattern, or an empty FaceFile when it names none.
FaceFile FileOrEmpty(FcPattern* pattern) {
    FaceFile file;
    FileOf(pattern, file);
    return file;
}

template <typename Visit> void ForEachInstalled(Visit visit) {
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) {
        return;
    }
    for (const FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* set = FcConfigGetFonts(config, which);
        for (int i = 0; set != nullptr && i < set->nfont; ++i) {
            visit(set->fonts[i]);
        }
    }
    FcConfigDestroy(config);
}

bool HasString(FcPattern* pattern, const char* object, const std::string& wanted) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
        if (value != nullptr && LooselyEqual(reinterpret_cast<const char*>(value), wanted)) {
            return true;
        }
    }
    return false;
}

// True when fontconfig's only family of the pattern is the stem of its file name: a family it
// made up for a font without one, so that the font's own names must be read to know.
bool FamilyFromFileName(FcPattern* pattern) {
    FcChar8* family = nullptr;
    FcChar8* second = nullptr;
    FaceFile file;
    if (!FileOf(pattern, file) ||
        FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr ||
        FcPatternGetString(pattern, FC_FAMILY, 1, &second) == FcResultMatch) {
        return false;
    }
    std::string stem = file.path.substr(file.path.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find_last_of('.'));
    return stem == reinterpret_cast<const char*>(family);
}

// True when fontconfig reads the font as TrueType or CFF outlines in an sfnt file, the fonts the
// platform lists.
bool IsSfnt(FcPattern* pattern) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        format == nullptr) {
        return false;
    }
    const std::string name = reinterpret_cast<const char*>(format);
    return name == "TrueType" || name == "CFF";
}

// True when fontconfig lists the font under `family`: a family or full name that equals it
// ignoring case and blanks: where a font that answers to the name is found when fontconfig could
// read its names (the font's own names decide).
bool ListedUnder(FcPattern* pattern, const std::string& family) {
    return HasString(pattern, FC_FAMILY, family) || HasString(pattern, FC_FULLNAME, family);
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

// What the catalogue has learnt under one fontconfig configuration: the faces of the files it
// left out, by font directory, and the code pages of the files the substitute search opened.
// Kept while that configuration is current; the reference held to it keeps a configuration made
// later from taking its address.
struct Learnt {
    FcConfig* config = nullptr;
    std::map<std::string, std::vector<FaceFacts>> unlistedByDirectory;
    std::map<std::pair<std::string, int>, std::uint32_t> codePages;

    Learnt() = default;
    Learnt(const Learnt&) = delete;
    Learnt& operator=(const Learnt&) = delete;
    ~Learnt() { Forget(); }

    void Forget() {
        unlistedByDirectory.clear();
        codePages.clear();
        if (config != nullptr) {
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
};

Learnt& TheLearnt() {
    static Learnt learnt;
    return learnt;
}

// The caches for `config` (null: no configuration), emptied first when they were filled under
// another one.
Learnt& LearntUnder(FcConfig* config) {
    Learnt& learnt = TheLearnt();
    if (learnt.config != config) {
        learnt.Forget();
        learnt.config = config != nullptr ? FcConfigReference(config) : nullptr;
    }
    return learnt;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The installed faces by file and face index.
using ListedFaces = std::set<std::pair<std::string, int>>;

// The faces of one file that fontconfig does not list and that the platform would, read by hand.
// A face that FreeType opens is one fontconfig would list were it installed for this user: one
// that its rules reject (<rejectfont>) or that its cache of the directory does not know yet, so
// it is left out (e2e.stress_font_folders, "a rejected copy of the test font"); the others are
// those FreeType refuses. What was read counts only if the file did not change meanwhile.
std::vector<FaceFacts> UnlistedFacesOf(const std::string& path, const ListedFaces& listed) {
    std::vector<FaceFacts> faces;
    const std::unique_ptr<sfnt::FileSource> file = sfnt::FileSource::Open(path);
    if (!file) {
        return faces;
    }
    const FtLibrary library = TheFreeType();
    const std::vector<std::uint32_t> starts = sfnt::FaceOffsets(*file);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int index = static_cast<int>(i);
        if (listed.count({path, index}) != 0 || OpenFaceByReads(library, path, index)) {
            continue;
        }
        FaceFacts face;
        if (ReadFaceByHand(*file, starts[i], face)) {
            face.file = FaceFile{path, index};
            face.readByHand = true;
            faces.push_back(std::move(face));
        }
    }
    if (!file->Unchanged()) {
        faces.clear();
    }
    return faces;
}

// True when the file's name ends as a font collection's does (.ttc, .otc, any case).
bool NamedAsCollection(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') {
        return false;
    }
    std::string extension = path.substr(path.size() - 3);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "ttc" || extension == "otc";
}

// The faces of one font directory's files that fontconfig does not list and that the platform
// would (see UnlistedFacesOf). Dot files are passed over, and only regular files are opened (a
// symbolic link to one counts): a FIFO, device or directory named like a font is not read.
// fontconfig names each subdirectory it scans as a font directory of its own.
std::vector<FaceFacts> UnlistedFaces(const std::string& directory, const ListedFaces& listed) {
    std::vector<FaceFacts> faces;
    DirPtr dir{opendir(directory.c_str())};
    if (!dir) {
        return faces;
    }
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    const std::size_t prefix = path.size();
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR || entry->d_type == DT_FIFO ||
            entry->d_type == DT_CHR || entry->d_type == DT_BLK || entry->d_type == DT_SOCK) {
            continue;
        }
        path.resize(prefix);
        path += entry->d_name;
        // fontconfig lists every face FreeType opens, so of a file it lists only a collection can
        // hold faces it left out; other listed files are not opened again.
        const auto first = listed.lower_bound({path, 0});
        if (first != listed.end() && first->first == path && !NamedAsCollection(path)) {
            continue;
        }
        std::vector<FaceFacts> read = UnlistedFacesOf(path, listed);
        std::move(read.begin(), read.end(), std::back_inserter(faces));
    }
    return faces;
}

} // namespace

void ForEachListedUnder(const std::string& family,
                        const std::function<void(const FaceFile&)>& visit) {
    ForEachInstalled([&](FcPattern* pattern) {
        if (ListedUnder(pattern, family)) {
            visit(FileOrEmpty(pattern));
        }
    });
}

void ForEachNamedAfterFile(const std::string& family,
                           const std::function<void(const FaceFile&)>& visit) {
    ForEachInstalled([&](FcPattern* pattern) {
        if (!ListedUnder(pattern, family) && IsSfnt(pattern) && FamilyFromFileName(pattern)) {
            visit(FileOrEmpty(pattern));
        }
    });
}

void ForEachOtherSfnt(const std::string& family,
                      const std::function<void(const FaceFile&)>& visit) {
    ForEachInstalled([&](FcPattern* pattern) {
        if (!ListedUnder(pattern, family) && IsSfnt(pattern)) {
            visit(FileOrEmpty(pattern));
        }
    });
}

// Each directory is read once while the configuration is current, as fontconfig reads its cache
// once (a face matched later costs one look-up a directory). Of each regular file only the faces
// fontconfig does not list are read, and of those only the table directory and the tables the
// usability rule needs.
std::vector<const FaceFacts*> UnopenedFaces() {
    std::vector<const FaceFacts*> found;
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) {
        return found;
    }
    auto& byDirectory = LearntUnder(config).unlistedByDirectory;
    ListedFaces listed;
    bool listedRead = false;
    FcStrList* dirs = FcConfigGetFontDirs(config);
    for (FcChar8* dir = dirs != nullptr ? FcStrListNext(dirs) : nullptr; dir != nullptr;
         dir = FcStrListNext(dirs)) {
        const std::string path = reinterpret_cast<const char*>(dir);
        auto known = byDirectory.find(path);
        if (known == byDirectory.end()) {
            if (!listedRead) {
                ForEachInstalled([&](FcPattern* pattern) {
                    FaceFile file;
                    if (FileOf(pattern, file)) {
                        listed.emplace(std::move(file.path), file.index);
                    }
                });
                listedRead = true;
            }
            known = byDirectory.emplace(path, UnlistedFaces(path, listed)).first;
        }
        for (const FaceFacts& face : known->second) {
            found.push_back(&face);
        }
    }
    if (dirs != nullptr) {
        FcStrListDone(dirs);
    }
    FcConfigDestroy(config);
    return found;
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
        SortedFace face;
        if (FileOf(sorted->fonts[i], face.file)) {
            face.familyFromFileName = FamilyFromFileName(sorted->fonts[i]);
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

// Kept so that a search for a CJK font opens each file at most once while the configuration is
// current.
std::map<std::pair<std::string, int>, std::uint32_t>& KnownCodePages() {
    FcConfig* config = FcConfigReference(nullptr);
    Learnt& learnt = LearntUnder(config);
    if (config != nullptr) {
        FcConfigDestroy(config); // the caches hold their own reference
    }
    return learnt.codePages;
}

} // namespace standin

extern "C" void StandinResetFontCaches(void) {
    standin::TheLearnt().Forget();
}
