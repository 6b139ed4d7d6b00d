// What the font path comes to: the outcome of realising a font request, why a font came to
// nothing or a face was passed over, and a value or that reason.
#pragma once

#include "sfnt/expected.h"

namespace standin {

// What realising a font request came to; each failure has its own last-error code (see
// GetTextMetricsW in platform.h).
enum class FontOutcome {
    NotYet,         // the font has not been used
    Font,           // a face to draw with
    FaceUnusable,   // the face that answers cannot be opened or sized: nothing is drawn
    NoFont,         // no installed font at all can be used
    LibraryMissing, // FreeType cannot start, or the vertical form's HarfBuzz cannot be loaded
};

// Why a font came to nothing, or why a face was passed over on the way (the debug output names
// it; Describe in font_debug.cpp).
enum class FontFault {
    None,
    FreeTypeMissing,   // FreeType cannot start
    HarfBuzzMissing,   // the vertical form needs HarfBuzz for the font's GSUB table
    NoUsableFace,      // no installed face can be used
    NotOpened,         // FreeType cannot open the face
    NotSfnt,           // the file is not an sfnt font or collection
    NoSuchFace,        // the file has no face of that index
    DirectoryCutShort, // the table directory reaches past the end of the file
    TableAbsent,       // a head, hhea, OS/2 or name table is missing
    TableEmpty,        // ... has length 0
    TableCutShort,     // ... reaches past the end of the file
    HeadShort,         // the head table is shorter than its structure
    Os2CutShort,       // the OS/2 fields of its version reach past the end of the file
    NoNames,           // the name table holds no record
    FileChanged,       // the file changed while it was read
    NotSized,          // FreeType cannot size the face
};

// A value, or why a face cannot be used.
template <class T> using FaceRead = Expected<T, FontFault>;

} // namespace standin
