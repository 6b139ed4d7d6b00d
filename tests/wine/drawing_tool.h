// What the drawing tools (fidelity.cpp, turning.cpp) share: the face name they are given and the
// font they make of it. Written, like the tools, against the Windows API only, so that the same
// source builds for Windows and for the stand-in.
#pragma once

#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace drawing_tool {

// Whether `face` fits a LOGFONTA's face name with the "@" of the vertical form before it; says
// why not on standard error.
inline bool FaceNameFits(const std::string& face) {
    if (face.empty() || face.size() + 1 >= LF_FACESIZE) {
        std::fprintf(stderr, "the face name must have 1 to %d characters\n", LF_FACESIZE - 2);
        return false;
    }
    return true;
}

// The font `face` at `height` (a cell height, or with a minus sign the em height) with
// DEFAULT_CHARSET, asking for black and white glyphs (NONANTIALIASED_QUALITY) when `mono`.
inline HFONT MakeFont(const std::string& face, int height, bool mono) {
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    lf.lfHeight = height;
    lf.lfQuality = mono ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, face.c_str());
    return CreateFontIndirectA(&lf);
}

} // namespace drawing_tool
