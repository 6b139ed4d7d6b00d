// The check: draws the Latin letter A and the hiragana letter KA with the test font Morvanteline,
// first in its horizontal form, then in its vertical-writing form ("@Morvanteline"), reads four
// pixels of every drawing back against the exact colour the font must give there, and writes
// every drawing to a BMP file in the working directory (a1.bmp, ka1.bmp, a2.bmp, ka2.bmp).
//
// A must look the same at the probed points in both forms; KA must change: its black probe lies
// below the centre, at (14, 25), in the horizontal form and right of the centre, at (24, 14),
// in the vertical form, where the platform turns it a quarter turn.
//
// Returns 0 when every check passed. The first check that fails writes its report to standard
// error and ends the process at once with status 3. Nothing is ever written to standard output;
// arguments, environment and input are not read.
#include "bitmap_output.h"
#include "platform.h"

#include <cstddef>
#include <cstdlib>

namespace {

const COLORREF white = 0x00FFFFFF;
const COLORREF black = 0x00000000;

const LONG cxCanvas = 30;
const LONG cyCanvas = 30;
const LONG cyFont = 30; // character cell height in pixels

const WCHAR wszA[] = {0x0041, 0};  // LATIN CAPITAL LETTER A
const WCHAR wszKa[] = {0x304B, 0}; // HIRAGANA LETTER KA

const char szFace[] = "Morvanteline";
const char szVerticalFace[] = "@Morvanteline";

// The runner's source file name without any directory part, whatever path the build gave the
// compiler.
constexpr const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

constexpr const char* szSourceName = BaseName(__FILE__);
static_assert(BaseName("a/b\\c.cpp")[0] == 'c' && BaseName("c.cpp")[0] == 'c');

// The part of a report before the line number is cut at this many characters.
const std::size_t cchReportHead = 245;

// Writes one piece of the report straight to the standard error handle. The result is not looked
// at: when standard error is closed or cannot be written, the text is lost.
void WriteToStdErr(HANDLE hErr, const char* text, std::size_t cch) {
    DWORD cbWritten = 0;
    WriteFile(hErr, text, static_cast<DWORD>(cch), &cbWritten, nullptr);
}

std::size_t Append(char* buffer, std::size_t length, std::size_t limit, const char* text) {
    for (; *text != '\0' && length < limit; ++text) {
        buffer[length++] = *text;
    }
    return length;
}

// Reports a failed check and ends the process with status 3 at once: no further case runs, no
// handle is released, no exit-time clean-up runs.
[[noreturn]] void FailCheck(const char* szCheck, unsigned line) {
    char report[cchReportHead + 16];
    std::size_t length = 0;
    length = Append(report, length, cchReportHead, "Assertion failed: ");
    length = Append(report, length, cchReportHead, szCheck);
    length = Append(report, length, cchReportHead, ", file ");
    length = Append(report, length, cchReportHead, szSourceName);
    length = Append(report, length, cchReportHead, ", line ");
    char digits[16];
    std::size_t cDigits = 0;
    do {
        digits[cDigits++] = static_cast<char>('0' + line % 10);
        line /= 10;
    } while (line != 0);
    while (cDigits > 0) {
        report[length++] = digits[--cDigits];
    }

    HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    WriteToStdErr(hErr, "\r\n", 2);
    WriteToStdErr(hErr, report, length);
    WriteToStdErr(hErr, "\r\n", 2);
    static const char szAbnormal[] = "Abnormal program termination";
    WriteToStdErr(hErr, "\r\n", 2);
    WriteToStdErr(hErr, szAbnormal, sizeof szAbnormal - 1);
    WriteToStdErr(hErr, "\r\n", 2);
    std::_Exit(3);
}

// Selects the canvas and the font into hDC (keeping what they replace), fills the canvas white
// and draws the one character at (0, 0). Failures of these steps show only through the probes.
void DrawCase(HDC hDC, HBITMAP hbm, HFONT hFont, const WCHAR* wszText, HGDIOBJ* phbmOld,
              HGDIOBJ* phFontOld) {
    *phbmOld = SelectObject(hDC, hbm);
    *phFontOld = SelectObject(hDC, hFont);
    const RECT rcCanvas = {0, 0, cxCanvas, cyCanvas};
    FillRect(hDC, &rcCanvas, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutW(hDC, 0, 0, wszText, 1);
}

// Puts back the font, then the bitmap, that DrawCase replaced; the canvas is then selected into
// no device context, as the BMP writer requires.
void RestoreSelections(HDC hDC, HGDIOBJ hbmOld, HGDIOBJ hFontOld) {
    SelectObject(hDC, hFontOld);
    SelectObject(hDC, hbmOld);
}

} // namespace

// Every check stands on a line of its own: its report quotes the condition as written here and
// names this line.
#define CHECK(condition) ((condition) ? static_cast<void>(0) : FailCheck(#condition, __LINE__))

int main() {
    HBITMAP hbm = nullptr;
    HGDIOBJ hbmOld = nullptr;
    HGDIOBJ hFontOld = nullptr;
    BOOL bOK = FALSE;

    HDC hDC = CreateCompatibleDC(nullptr);
    CHECK(hDC);
    SetTextColor(hDC, black);
    SetBkColor(hDC, white);
    SetBkMode(hDC, OPAQUE);

    LOGFONTA lf = {};
    lf.lfHeight = cyFont;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, szFace);
    HFONT hFont = CreateFontIndirectA(&lf);
    CHECK(hFont);

    // Case 1: A in the horizontal form.
    hbm = Create24BitBitmap(cxCanvas, cyCanvas);
    CHECK(hbm);
    DrawCase(hDC, hbm, hFont, wszA, &hbmOld, &hFontOld);
    CHECK(GetPixel(hDC, 7, 7) == white);
    CHECK(GetPixel(hDC, 7, 20) == black);
    CHECK(GetPixel(hDC, 20, 7) == white);
    CHECK(GetPixel(hDC, 20, 20) == white);
    RestoreSelections(hDC, hbmOld, hFontOld);
    bOK = SaveBitmapToFile("a1.bmp", hbm);
    CHECK(bOK);
    DeleteObject(hbm);

    // Case 2: KA in the horizontal form.
    hbm = Create24BitBitmap(cxCanvas, cyCanvas);
    CHECK(hbm);
    DrawCase(hDC, hbm, hFont, wszKa, &hbmOld, &hFontOld);
    CHECK(GetPixel(hDC, 8, 14) == white);
    CHECK(GetPixel(hDC, 14, 7) == white);
    CHECK(GetPixel(hDC, 14, 25) == black);
    CHECK(GetPixel(hDC, 24, 14) == white);
    RestoreSelections(hDC, hbmOld, hFontOld);
    bOK = SaveBitmapToFile("ka1.bmp", hbm);
    CHECK(bOK);
    DeleteObject(hbm);

    // The vertical-writing form: the same record, only the face name changes.
    DeleteObject(hFont);
    lstrcpyA(lf.lfFaceName, szVerticalFace);
    hFont = CreateFontIndirectA(&lf);
    CHECK(hFont);

    // Case 3: A in the vertical-writing form, where it stays upright.
    hbm = Create24BitBitmap(cxCanvas, cyCanvas);
    CHECK(hbm);
    DrawCase(hDC, hbm, hFont, wszA, &hbmOld, &hFontOld);
    CHECK(GetPixel(hDC, 7, 7) == white);
    CHECK(GetPixel(hDC, 7, 20) == black);
    CHECK(GetPixel(hDC, 20, 7) == white);
    CHECK(GetPixel(hDC, 20, 20) == white);
    RestoreSelections(hDC, hbmOld, hFontOld);
    bOK = SaveBitmapToFile("a2.bmp", hbm);
    CHECK(bOK);
    DeleteObject(hbm);

    // Case 4: KA in the vertical-writing form, turned a quarter turn.
    hbm = Create24BitBitmap(cxCanvas, cyCanvas);
    CHECK(hbm);
    DrawCase(hDC, hbm, hFont, wszKa, &hbmOld, &hFontOld);
    CHECK(GetPixel(hDC, 8, 14) == white);
    CHECK(GetPixel(hDC, 14, 7) == white);
    CHECK(GetPixel(hDC, 14, 25) == white);
    CHECK(GetPixel(hDC, 24, 14) == black);
    RestoreSelections(hDC, hbmOld, hFontOld);
    bOK = SaveBitmapToFile("ka2.bmp", hbm);
    CHECK(bOK);
    DeleteObject(hbm);

    DeleteObject(hFont);
    DeleteDC(hDC);
    return 0;
}
