// The faces of a font directory's files that fontconfig does not list and that the platform
// would, read by hand (table directory and the tables the usability rule needs). No fontconfig:
// what it lists comes in as the listed face indices by file.
#pragma once

#include "font_parts.h"

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A face fontconfig lists of a file directly in a directory: the file's name there and the face
// index.
struct ListedFile {
    std::string_view name;
    int index = 0;

    friend bool operator<(const ListedFile& a, const ListedFile& b) {
        return a.name != b.name ? a.name < b.name : a.index < b.index;
    }
};
// What fontconfig lists of one directory's files, sorted.
using ListedFiles = std::vector<ListedFile>;

// The faces of the directory's regular files that `listed` (what fontconfig lists of the
// directory) does not hold and that the platform would list. A file fontconfig lists is opened
// again only when it is a collection (named .ttc or .otc) with faces beyond those listed; then only
// the collection's header is read, and only the faces left out are read further.
std::vector<FaceFacts> UnlistedFaces(const std::string& directory, const ListedFiles& listed);

} // namespace standin
