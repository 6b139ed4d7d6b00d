// Font realisation: a request's LOGFONTA walked once through the choice of a face and its form
// (face_choice.cpp), the size rule and metrics (font_size.cpp) and, for the vertical-writing form,
// the script's lookups and the vertical metrics (font_vertical.cpp).
#include "font/font.h"

#include "font/face/face_choice.h"
#include "font/face/face_facts.h"
#include "font/font_debug.h"
#include "font/form/font_vertical.h"
#include "font/raster/font_scaler.h"
#include "font/size/font_size.h"

#include <cstring>
#include <string>

namespace standin {

namespace {

// The chosen face at the requested size with its text metrics, everything but the vertical form's
// choices; the reason when it cannot be sized.
FaceRead<std::shared_ptr<RealizedFont>> OpenSized(const FtLibrary& library, FaceFacts chosen,
                                                  BYTE charSet, const LOGFONTA& lf) {
    auto font = std::make_shared<RealizedFont>();
    font->library = library;
    // `chosen` is this function's own copy, so its face and tables can be moved out; the members
    // read below are separate ones and still hold their values.
    font->face = std::move(chosen.face);
    font->tables = std::move(chosen.tables);
    font->file = chosen.file.path;
    font->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    font->codePages = chosen.codePages;
    font->faceMetrics = chosen.faceMetrics;
    font->charSet = charSet;
    // SetSize works on the font itself, so the face, tables and other fields are filled in first.
    // When it fails, the partly filled font is released with its last pointer.
    FaceRead<TEXTMETRICW> metrics = SetSize(*font, font->faceMetrics, font->tables, charSet, lf);
    if (!metrics) {
        return Fail(metrics.error());
    }
    font->metrics = *metrics;
    return font;
}

// Each stage needs the result of the one before, and the first failure ends the walk with its
// fault passed on unchanged.
Realization RealizeFont(const LOGFONTA& lf, const std::string& name) {
    const FtLibrary library = TheFreeType();
    if (!library) {
        return Fail(FontFault::FreeTypeMissing);
    }
    FaceRead<Choice> choice = ChooseFace(library, name, lf);
    if (!choice) {
        return Fail(choice.error());
    }
    // Worked out before the next statement moves `choice->facts` away, since it reads the code
    // pages from there.
    const BYTE charSet = RealizedCharSet(lf.lfCharSet, choice->facts.codePages);
    FaceRead<std::shared_ptr<RealizedFont>> sized =
        OpenSized(library, std::move(choice->facts), charSet, lf);
    if (!sized) {
        return Fail(sized.error());
    }
    std::shared_ptr<RealizedFont> font = std::move(*sized);
    // Only `facts` was moved out of the choice, so this flag is still valid.
    if (choice->vertical) {
        // Built after sizing, from the sized font. A failure here gives up the whole font; there
        // is no falling back to the horizontal form.
        FaceRead<VerticalForm> form =
            MakeVerticalForm(*font, font->faceMetrics, font->file, charSet);
        if (!form) {
            return Fail(form.error());
        }
        // GlyphFor tests this member to choose vertical drawing, so a horizontal font must leave
        // it unset.
        font->vertical = std::move(*form);
    }
    return font;
}

} // namespace

Realization Realize(const LOGFONTA& lf) {
    // The length is bounded because a name may fill all LF_FACESIZE characters with no terminator;
    // reading then stops at the array's end.
    const std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    Realization realization = RealizeFont(lf, name);
    if (FontDebugOn()) {
        FontDebugLine("\"" + name + "\" height " + std::to_string(lf.lfHeight) + ": " +
                      (realization ? "drawn with " + (*realization)->file
                                   : std::string("nothing: ") + Describe(realization.error())));
    }
    return realization;
}

// Library faults and the lack of a usable face have codes of their own; the faults that reach the
// break share the final return, so NotSized gives ERROR_INVALID_DATA.
DWORD ErrorOf(FontFault fault) {
    switch (fault) {
    case FontFault::FreeTypeMissing:
    case FontFault::HarfBuzzMissing:
        return ERROR_MOD_NOT_FOUND;
    case FontFault::NoUsableFace:
        return ERROR_NOT_FOUND;
    case FontFault::NotOpened:
    case FontFault::NotSfnt:
    case FontFault::NoSuchFace:
    case FontFault::DirectoryCutShort:
    case FontFault::TableAbsent:
    case FontFault::TableEmpty:
    case FontFault::TableCutShort:
    case FontFault::HeadShort:
    case FontFault::Os2CutShort:
    case FontFault::NoNames:
    case FontFault::FileChanged:
    case FontFault::NotSized:
    case FontFault::NoSuchTable:
    case FontFault::TableUnreadable:
    case FontFault::VheaShort:
    case FontFault::NoLongMetrics:
        break;
    }
    return ERROR_INVALID_DATA;
}

} // namespace standin
