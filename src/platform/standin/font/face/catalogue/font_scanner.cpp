// The hand scanner of font directories: the faces fontconfig left out that the platform lists
// (the cases that hold its rules: docs/font-matching.md).
#include "font/face/catalogue/font_scanner.h"

#include "font/face/catalogue/fnv1a.h"

#include "font/face/face_tables.h"
#include "font/raster/font_scaler.h"
#include "font/raster/font_stream.h"
#include "sfnt/sfnt_reader.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <string>

namespace standin {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool Listed(const ListedFiles& listed, std::string_view name, int index) {
    return std::any_of(listed.begin(), listed.end(), [&](const ListedFile& file) {
        return file.index == index && file.name == name;
    });
}

// The directory and a name as one path.
std::string PathOf(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path += name;
    return path;
}

// The faces of one file that fontconfig does not list and that the platform would, read by hand.
// A face that FreeType opens is one fontconfig would list were it installed for this user: one
// that its rules reject (<rejectfont>) or that its cache of the directory does not know yet, so
// it is left out; the others are those FreeType refuses. What was read counts only if the file
// did not change meanwhile.
std::vector<FaceFacts> UnlistedFacesOf(const std::string& path, std::string_view name,
                                       const ListedFiles& listed) {
    std::vector<FaceFacts> faces;
    const std::unique_ptr<sfnt::FileSource> file = sfnt::FileSource::Open(path);
    if (!file) {
        return faces;
    }
    // (A file that is no sfnt font, or whose header is cut short, has no faces.)
    const sfnt::Read<std::vector<std::uint32_t>> starts = sfnt::FaceOffsets(*file);
    const std::size_t count = starts ? starts->size() : 0;
    const FtLibrary library = TheFreeType();
    for (std::size_t i = 0; i < count; ++i) {
        const int index = static_cast<int>(i);
        if (Listed(listed, name, index) || OpenFaceByReads(library, path, index)) {
            continue;
        }
        FaceRead<FaceFacts> face = ReadFaceByHand(*file, (*starts)[i], FaceFile{path, index});
        if (face) {
            faces.push_back(std::move(*face));
        } else if (FontDebugOn()) {
            FontDebugLine("not listed: " + path + " #" + std::to_string(index) + ": " +
                          Describe(face.error()));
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

bool ByName(const ListedFile& a, const ListedFile& b) {
    return a.name < b.name;
}

} // namespace

// FNV-1a over the name's bytes and the index taken whole, summed (order does not count) after a
// multiplication that spreads the bits.
void ListedSummary::Add(std::string_view name, int index) {
    const std::uint64_t h =
        Fnv1aRound(Fnv1a(name.data(), name.size()), static_cast<std::uint32_t>(index));
    hash += h * 0x9E3779B97F4A7C15ull;
    ++count;
}

std::vector<std::string> FilesToExamine(const std::string& directory, const ListedFiles& listed) {
    std::vector<std::string> names;
    DirPtr dir{opendir(directory.c_str())};
    if (!dir) {
        return names;
    }
    ListedFiles sorted = listed;
    std::sort(sorted.begin(), sorted.end(), ByName);
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR || entry->d_type == DT_FIFO ||
            entry->d_type == DT_CHR || entry->d_type == DT_BLK || entry->d_type == DT_SOCK) {
            continue;
        }
        const std::string_view name = entry->d_name;
        const auto [first, last] =
            std::equal_range(sorted.begin(), sorted.end(), ListedFile{name, 0}, ByName);
        const bool isListed = first != last;
        if (isListed && !NamedAsCollection(name)) {
            continue;
        }
        const std::unique_ptr<sfnt::FileSource> file =
            sfnt::FileSource::Open(PathOf(directory, name));
        if (!file) {
            continue;
        }
        const sfnt::Read<std::vector<std::uint32_t>> starts = sfnt::FaceOffsets(*file);
        const std::size_t faces = starts ? starts->size() : 0; // none when not an sfnt font
        for (std::size_t i = 0; i < faces; ++i) {
            const int index = static_cast<int>(i);
            if (std::none_of(first, last, [&](const ListedFile& f) { return f.index == index; })) {
                names.emplace_back(name);
                break;
            }
        }
    }
    return names;
}

std::vector<FaceFacts> UnlistedFacesIn(const std::string& directory,
                                       const std::vector<std::string>& names,
                                       const ListedFiles& listed) {
    std::vector<FaceFacts> found;
    for (const std::string& name : names) {
        std::vector<FaceFacts> read = UnlistedFacesOf(PathOf(directory, name), name, listed);
        std::move(read.begin(), read.end(), std::back_inserter(found));
    }
    return found;
}

} // namespace standin
