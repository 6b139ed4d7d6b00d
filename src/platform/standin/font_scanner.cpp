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

using ListedRange = std::pair<ListedFiles::const_iterator, ListedFiles::const_iterator>;

// The faces listed of the file named `name` (an empty range when none).
ListedRange ListedOf(const ListedFiles& listed, std::string_view name) {
    const auto first = std::lower_bound(
        listed.begin(), listed.end(), name,
        [](const ListedFile& file, std::string_view wanted) { return file.name < wanted; });
    auto last = first;
    while (last != listed.end() && last->name == name) {
        ++last;
    }
    return {first, last};
}

// The faces of one file that fontconfig does not list (`listed`: the faces it lists of the file)
// and that the platform would, read by hand. A face that FreeType opens is one fontconfig
// would list were it installed for this user: one that its rules reject (<rejectfont>) or that
// its cache of the directory does not know yet, so it is left out (e2e.stress_font_folders, "a
// rejected copy of the test font"); the others are those FreeType refuses. What was read counts
// only if the file did not change meanwhile.
std::vector<FaceFacts> UnlistedFacesOf(const std::string& path, ListedRange listed) {
    std::vector<FaceFacts> faces;
    const std::unique_ptr<sfnt::FileSource> file = sfnt::FileSource::Open(path);
    if (!file) {
        return faces;
    }
    const std::vector<std::uint32_t> starts = sfnt::FaceOffsets(*file);
    const FtLibrary library = TheFreeType();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool isListed =
            std::any_of(listed.first, listed.second,
                        [&](const ListedFile& listedFace) { return listedFace.index == index; });
        if (isListed || OpenFaceByReads(library, path, index)) {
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
bool NamedAsCollection(std::string_view name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') {
        return false;
    }
    const auto lower = [&](std::size_t i) {
        return static_cast<char>(
            std::tolower(static_cast<unsigned char>(name[name.size() - 3 + i])));
    };
    return (lower(0) == 't' || lower(0) == 'o') && lower(1) == 't' && lower(2) == 'c';
}

} // namespace

// Dot files are passed over, and only regular files are opened (a symbolic link to one counts):
// a FIFO, device or directory named like a font is not read. fontconfig names each subdirectory
// it scans as a font directory of its own.
std::vector<FaceFacts> UnlistedFaces(const std::string& directory, const ListedFiles& listed) {
    std::vector<FaceFacts> found;
    DirPtr dir{opendir(directory.c_str())};
    if (!dir) {
        return found;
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
        // fontconfig lists every face FreeType opens, so of a file it lists only a collection can
        // hold faces it left out; other listed files are not opened again.
        const std::string_view name = entry->d_name;
        const auto faces = ListedOf(listed, name);
        if (faces.first != faces.second && !NamedAsCollection(name)) {
            continue;
        }
        path.resize(prefix);
        path += name;
        std::vector<FaceFacts> read = UnlistedFacesOf(path, faces);
        std::move(read.begin(), read.end(), std::back_inserter(found));
    }
    return found;
}

} // namespace standin
