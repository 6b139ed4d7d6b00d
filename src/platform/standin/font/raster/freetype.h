// FreeType's handles, owned: the raster room's types, which the faces FreeType opens are held by.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace standin {

struct FtLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
// The FreeType library is shared: every face holds a reference, so the library outlives the last
// face whatever order static objects are destroyed in at exit.
using FtLibrary = std::shared_ptr<FT_LibraryRec_>;
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;

} // namespace standin
