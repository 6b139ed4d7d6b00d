// Font realisation: a request's LOGFONTA walked through the choice of a face (face_choice.cpp),
// the size rule and metrics (font_size.cpp) and, for the vertical-writing form, the script's
// lookups and the vertical metrics (font_vertical.cpp).
#include "font_parts.h"

#include <cstring>

namespace standin {

FtLibrary TheFreeType() {
    static FtLibrary library = [] {
        FT_Library raw = nullptr;
        if (FT_Init_FreeType(&raw) != 0) {
            return FtLibrary{};
        }
        return FtLibrary{raw, FtLibraryDeleter{}};
    }();
    return library;
}

namespace {

// Opens the chosen face at the requested size, with everything but the vertical form's choices.
std::shared_ptr<RealizedFont> OpenSized(const FtLibrary& library, FaceFacts chosen,
                                        const LOGFONTA& lf) {
    auto font = std::make_shared<RealizedFont>();
    font->library = library;
    font->face = std::move(chosen.face);
    font->file = chosen.file.path;
    font->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    font->codePages = chosen.codePages;
    if (!SetSize(*font, lf)) {
        return nullptr;
    }
    return font;
}

} // namespace

Realization Realize(const LOGFONTA& lf) {
    const FtLibrary library = TheFreeType();
    if (!library) {
        return {FontOutcome::LibraryMissing, nullptr};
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
        return {FontOutcome::FaceUnusable, nullptr};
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
        return {FontOutcome::NoFont, nullptr};
    }
    std::shared_ptr<RealizedFont> font = OpenSized(library, std::move(chosen), lf);
    if (!font) {
        return {FontOutcome::FaceUnusable, nullptr};
    }
    font->vertical = vertical;
    const auto [charSet, script] = CharSetAndScript(lf.lfCharSet, font->codePages);
    font->charSet = charSet;
    FillMetrics(*font, lf);
    if (vertical) {
        LoadVerticalMetrics(font->face.get(), *font);
        if (!LoadVerticalLookups(*font, script)) {
            return {FontOutcome::LibraryMissing, nullptr};
        }
    }
    return {FontOutcome::Font, std::move(font)};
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
