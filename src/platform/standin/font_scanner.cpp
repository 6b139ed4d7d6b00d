// The hand scanner of font directories: the faces fontconfig left out that the platform lists.
#include "font_scanner.h"

#include "font_stream.h"
#include "sfnt_reader.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>

namespace standin {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool Holds(const std::vector<int>* indices, int index) {
    return indices != nullptr &&
           std::find(indices->begin(), indices->end(), index) != indices->end();
}

// The faces of one file that fontconfig does not list (`listed`: the indices it lists, null for
// none) and that the platform would, read by hand. A face that FreeType opens is one fontconfig
// would list were it installed for this user: one that its rules reject (<rejectfont>) or that
// its cache of the directory does not know yet, so it is left out (e2e.stress_font_folders, "a
// rejected copy of the test font"); the others are those FreeType refuses. What was read counts
// only if the file did not change meanwhile.
std::vector<FaceFacts> UnlistedFacesOf(const std::string& path, const std::vector<int>* listed) {
    std::vector<FaceFacts> faces;
    const std::unique_ptr<sfnt::FileSource> file = sfnt::FileSource::Open(path);
    if (!file) {
        return faces;
    }
    const std::vector<std::uint32_t> starts = sfnt::FaceOffsets(*file);
    const FtLibrary library = TheFreeType();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int index = static_cast<int>(i);
        if (Holds(listed, index) || OpenFaceByReads(library, path, index)) {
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

} // namespace

// Dot files are passed over, and only regular files are opened (a symbolic link to one counts):
// a FIFO, device or directory named like a font is not read. fontconfig names each subdirectory
// it scans as a font directory of its own.
std::vector<FaceFacts> UnlistedFaces(const std::string& directory, const ListedIndices& listed) {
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
        const auto known = listed.find(path);
        const std::vector<int>* indices = known != listed.end() ? &known->second : nullptr;
        if (indices != nullptr && !NamedAsCollection(path)) {
            continue;
        }
        std::vector<FaceFacts> read = UnlistedFacesOf(path, indices);
        std::move(read.begin(), read.end(), std::back_inserter(faces));
    }
    return faces;
}

} // namespace standin
