// What the font path comes to: one vocabulary of failure for every stage, a value or the reason
// there is none, and what realising a font request came to.
#pragma once

#include "platform.h"
#include "sfnt/expected.h"

#include <memory>

namespace standin {

// Why a font came to nothing, why a face was passed over on the way, or why a part of a font is
// not used (the debug output names it; Describe in font_debug.cpp). A font that came to nothing
// reports the last-error code of its fault (ErrorOf).
enum class FontFault {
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
    // A table read for a rule (VDMX, GSUB, vhea, vmtx), the rule then not applying:
    NoSuchTable,     // the face has no such table (FreeType drops some damaged entries too)
    TableUnreadable, // the table has length 0, or none of its bytes can be read
    VheaShort,       // vhea is shorter than its fields
    NoLongMetrics,   // vhea counts no long vertical metrics
};

// A value, or why a face (and so the font) cannot be used.
template <class T> using FaceRead = Expected<T, FontFault>;

struct RealizedFont; // the matched face at the requested size (font.h)

// What realising a font request came to: the font to draw with, or why there is none.
using Realization = FaceRead<std::shared_ptr<RealizedFont>>;

// The last-error code GetTextMetricsW reports for a font that came to nothing (see
// GetTextMetricsW in platform.h): ERROR_MOD_NOT_FOUND when a library cannot be loaded,
// ERROR_NOT_FOUND when no installed face can be used, ERROR_INVALID_DATA when the face that
// answers cannot be opened or sized.
DWORD ErrorOf(FontFault fault);

} // namespace standin
