// The faces of a font directory's files that fontconfig does not list and that the platform
// would, read by hand (table directory and the tables the usability rule needs). No fontconfig:
// what it lists comes in as the listed faces of the directory.
#pragma once

#include "font/face/face_facts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A face fontconfig lists of a file directly in a directory: the file's name there and the face
// index.
struct ListedFile {
    std::string_view name;
    int index = 0;
};
// What fontconfig lists of one directory's files, in its order.
using ListedFiles = std::vector<ListedFile>;

// What fontconfig lists of one directory in brief: how many faces, and a hash of their file names
// and indices that does not depend on their order.
struct ListedSummary {
    std::uint64_t hash = 0;
    std::uint32_t count = 0;

    void Add(std::string_view name, int index);
};

// The names of the directory's files that may hold faces `listed` does not: regular files that
// fontconfig does not list and that start as an sfnt font or collection, and the collections it
// lists (named .ttc or .otc) whose header holds a face index it does not list. Dot files,
// directories, FIFOs, devices and sockets are passed over without being opened; other listed
// files are not opened (fontconfig lists every face FreeType opens, so of a file it lists only a
// collection can hold faces it left out).
std::vector<std::string> FilesToExamine(const std::string& directory, const ListedFiles& listed);

// The faces of the named files of the directory that `listed` does not hold and that the platform
// would list, read by hand.
std::vector<FaceFacts> UnlistedFacesIn(const std::string& directory,
                                       const std::vector<std::string>& names,
                                       const ListedFiles& listed);

} // namespace standin
