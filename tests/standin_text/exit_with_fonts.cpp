// Returns from main with fonts, a device context and a bitmap still alive, as a program may: the
// fonts "Morvanteline" (run with a fontconfig setup whose Morvanteline has a GSUB table) in both
// forms, one with a character shaped through HarfBuzz, so that HarfBuzz's objects are released
// among the static objects at exit. Exit status 0 when everything drew; a fault at exit shows as
// a signal or a sanitizer report.
#include "check_canvas.h"
#include "platform.h"

#include <cstring>

namespace {

HFONT MakeFont(const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = 30;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

} // namespace

int main() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = morv_test::MakeTopDownBitmap(dc, 40, 40);
    SelectObject(dc, bitmap);
    const WCHAR alef[] = {0x05D0};
    const WCHAR ka[] = {0x304B};
    bool drawn = true;
    SelectObject(dc, MakeFont("Morvanteline"));
    drawn = TextOutW(dc, 0, 0, alef, 1) && drawn;
    SelectObject(dc, MakeFont("@Morvanteline"));
    drawn = TextOutW(dc, 0, 0, ka, 1) && drawn;
    // Nothing is deleted: the fonts, the context and the bitmap outlive main.
    return drawn ? 0 : 1;
}
