// Font realisation: a request's LOGFONTA walked through the choice of a face (face_choice.cpp),
// the size rule and metrics (font_size.cpp) and, for the vertical-writing form, the script's
// lookups and the vertical metrics (font_vertical.cpp).
#include "face_choice.h"
#include "face_facts.h"
#include "font_scaler.h"
#include "font_size.h"
#include "font_vertical.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace standin {

bool FontDebugOn() {
    static const bool on = [] {
        const char* value = std::getenv("STANDIN_FONT_DEBUG");
        return value != nullptr && value[0] != '\0';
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
    case FontFault::None:
        return "none";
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
    }
    return "?";
}

namespace {

// Opens the chosen face at the requested size, with everything but the vertical form's choices;
// the reason when it cannot be sized.
FaceRead<std::shared_ptr<RealizedFont>> OpenSized(const FtLibrary& library, FaceFacts chosen,
                                                  const LOGFONTA& lf) {
    auto font = std::make_shared<RealizedFont>();
    font->library = library;
    font->face = std::move(chosen.face);
    font->tables = std::move(chosen.tables);
    font->file = chosen.file.path;
    font->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    font->codePages = chosen.codePages;
    font->faceMetrics = chosen.faceMetrics;
    if (const FaceRead<void> sized = SetSize(*font, lf); !sized) {
        return Fail(sized.error());
    }
    return font;
}

Realization RealizeFont(const LOGFONTA& lf) {
    const FtLibrary library = TheFreeType();
    if (!library) {
        return {FontOutcome::LibraryMissing, FontFault::FreeTypeMissing, nullptr};
    }
    std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const bool wantsVertical = !name.empty() && name.front() == '@';
    const std::string family = wantsVertical ? name.substr(1) : name;

    // The font that answers to the name, if any; the vertical form needs one with a CJK code page.
    Examined examined;
    FaceFacts chosen;
    if (!family.empty()) {
        chosen = FindAnswering(library, family, lf, examined);
    }
    if (chosen.readByHand && (!wantsVertical || (chosen.codePages & kCodePagesCjk) != 0)) {
        // A font FreeType cannot open answers: the platform draws nothing with it.
        return {FontOutcome::FaceUnusable, FontFault::NotOpened, nullptr};
    }
    bool vertical = false;
    if (wantsVertical) {
        if (chosen.face && (chosen.codePages & kCodePagesCjk) != 0) {
            vertical = true;
        } else {
            chosen = Substitute(library, family, lf, true, examined);
            vertical = static_cast<bool>(chosen.face);
        }
    }
    if (!chosen.face) {
        // No font with a CJK code page for the vertical form: the default face, horizontal.
        chosen = Substitute(library, wantsVertical ? std::string{} : family, lf, false, examined);
    }
    if (!chosen.face) {
        return {FontOutcome::NoFont, FontFault::NoUsableFace, nullptr};
    }
    FaceRead<std::shared_ptr<RealizedFont>> sized = OpenSized(library, std::move(chosen), lf);
    if (!sized) {
        return {FontOutcome::FaceUnusable, sized.error(), nullptr};
    }
    std::shared_ptr<RealizedFont> font = std::move(*sized);
    font->vertical = vertical;
    const auto [charSet, script] = CharSetAndScript(lf.lfCharSet, font->codePages);
    font->charSet = charSet;
    FillMetrics(*font, lf);
    if (vertical) {
        // Without usable vhea and vmtx tables the turned glyphs are placed by the horizontal
        // metrics (font_vertical.cpp).
        if (const Expected<void, std::string> metrics = LoadVerticalMetrics(*font); !metrics) {
            FontDebugLine(font->file + ": no usable vertical metrics (" + metrics.error() + ")");
        }
        if (!LoadVerticalLookups(*font, script)) {
            return {FontOutcome::LibraryMissing, FontFault::HarfBuzzMissing, nullptr};
        }
    }
    return {FontOutcome::Font, FontFault::None, std::move(font)};
}

} // namespace

Realization Realize(const LOGFONTA& lf) {
    Realization realization = RealizeFont(lf);
    if (FontDebugOn()) {
        const std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        FontDebugLine("\"" + name + "\" height " + std::to_string(lf.lfHeight) + ": " +
                      (realization.font ? "drawn with " + realization.font->file
                                        : std::string("nothing: ") + Describe(realization.fault)));
    }
    return realization;
}

DWORD ErrorOf(FontOutcome outcome) {
    switch (outcome) {
    case FontOutcome::FaceUnusable:
        return ERROR_INVALID_DATA;
    case FontOutcome::LibraryMissing:
        return ERROR_MOD_NOT_FOUND;
    case FontOutcome::NoFont:
    case FontOutcome::NotYet:
    case FontOutcome::Font:
        break;
    }
    return ERROR_NOT_FOUND;
}

} // namespace standin
