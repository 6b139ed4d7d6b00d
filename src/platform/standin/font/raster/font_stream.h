// Faces opened through positioned reads instead of a mapping of the file, so that a font file
// cut short while a face of it is open (re-installed in place, say) makes FreeType's reads fail
// with an error instead of raising SIGBUS on the mapped pages that are gone.
#pragma once

#include "font/raster/freetype.h"

#include <string>

namespace standin {
namespace sfnt {
class FileSource;
}

// Face `index` of the file, read through a stream of positioned reads of the file as it was
// opened; null when the path is not a regular file or FreeType cannot open the face.
FtFace OpenFaceByReads(const FtLibrary& library, const std::string& path, long index);

// The file an open face reads, the same version FreeType reads; null for a face not opened by
// OpenFaceByReads.
const sfnt::FileSource* FileBehind(FT_Face face);

} // namespace standin
