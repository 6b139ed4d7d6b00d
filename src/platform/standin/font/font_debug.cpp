// The font path's debug output (STANDIN_FONT_DEBUG): one line a decision, and the words for why a
// font or a face came to nothing.
#include "font/font_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {

// Gates debug lines on one environment check whose answer is kept for the life of the process, and
// turns fault codes into fixed phrases. FontDebugLine asks FontDebugOn itself, so a caller need
// not ask first; one that does, as Realize does, also spares building the string. Describe ignores
// the switch and returns string literals, which the caller must not free.
bool FontDebugOn() {
    // The lambda runs on the first call only, so changing the variable later in the process has no
    // effect.
    static const bool on = [] {
        const char* value = std::getenv("STANDIN_FONT_DEBUG");
        // The null test comes first because getenv returns null for an unset variable. Only the
        // exact text "0" switches off: "00" or "false" switches on.
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return on;
}

void FontDebugLine(const std::string& line) {
    if (FontDebugOn()) {
        std::fprintf(stderr, "font: %s\n", line.c_str());
    }
}

const char* Describe(FontFault fault) {
    switch (fault) {
    case FontFault::FreeTypeMissing:
        return "FreeType cannot start";
    case FontFault::HarfBuzzMissing:
        return "HarfBuzz cannot be loaded for the GSUB table";
    case FontFault::NoUsableFace:
        return "no installed face can be used";
    case FontFault::NotOpened:
        return "FreeType cannot open the face";
    case FontFault::NotSfnt:
        return "not an sfnt font";
    case FontFault::NoSuchFace:
        return "no face of that index";
    case FontFault::DirectoryCutShort:
        return "table directory cut short";
    case FontFault::TableAbsent:
        return "a head, hhea, OS/2 or name table is absent";
    case FontFault::TableEmpty:
        return "a head, hhea, OS/2 or name table has length 0";
    case FontFault::TableCutShort:
        return "a head, hhea, OS/2 or name table is cut short";
    case FontFault::HeadShort:
        return "head shorter than its structure";
    case FontFault::Os2CutShort:
        return "OS/2 fields of its version cut short";
    case FontFault::NoNames:
        return "no name records";
    case FontFault::FileChanged:
        return "the file changed while read";
    case FontFault::NotSized:
        return "FreeType cannot size the face";
    case FontFault::NoSuchTable:
        return "no such table";
    case FontFault::TableUnreadable:
        return "nothing readable";
    case FontFault::VheaShort:
        return "vhea shorter than its fields";
    case FontFault::NoLongMetrics:
        return "vhea counts no long metrics";
    }
    // Reached only by a value outside the enumerators, since each has its case above.
    return "?";
}

} // namespace standin
