// The faces of a font directory's files that fontconfig does not list and that the platform
// would, read by hand (table directory and the tables the usability rule needs). No fontconfig:
// what it lists comes in as the listed face indices by file.
#pragma once

#include "font_parts.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace standin {

// The face indices fontconfig lists of each file, by path.
using ListedIndices = std::unordered_map<std::string_view, std::vector<int>>;

// The faces of the directory's regular files that `listed` does not hold and that the platform
// would list. A file fontconfig lists is opened again only when it is a collection (named .ttc
// or .otc) with faces beyond those listed; then only the collection's header is read, and only
// the faces left out are read further.
std::vector<FaceFacts> UnlistedFaces(const std::string& directory, const ListedIndices& listed);

} // namespace standin
