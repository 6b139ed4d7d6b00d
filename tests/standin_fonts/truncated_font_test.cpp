// A font file cut short while a realised font still reads it (a re-install that rewrites the file
// in place): drawing must go on or fail cleanly, never end the process with a signal.
#include "font_config_scope.h"
#include "gdi_owners.h"
#include "platform.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;

// One 30 x 30 canvas and the colours of its pixels after a drawing.
class Canvas {
public:
    Canvas() : bitmap_(MakeBitmap(dc_)) {}

    // The pixels after drawing the character with the font on white.
    std::vector<COLORREF> Draw(HFONT font, WCHAR character) {
        HGDIOBJ oldBitmap = SelectObject(dc_, bitmap_);
        HGDIOBJ oldFont = SelectObject(dc_, font);
        const RECT all{0, 0, 30, 30};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc_, kBlack);
        SetBkColor(dc_, kWhite);
        TextOutW(dc_, 0, 0, &character, 1);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                pixels.push_back(GetPixel(dc_, x, y));
            }
        }
        SelectObject(dc_, oldFont);
        SelectObject(dc_, oldBitmap);
        return pixels;
    }

private:
    static HBITMAP MakeBitmap(HDC dc) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 30;
        info.bmiHeader.biHeight = -30;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        return CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    }

    morv_test::Dc dc_;
    morv_test::Obj<HBITMAP> bitmap_;
};

HFONT TestFont() {
    LOGFONTA lf{};
    lf.lfHeight = 30;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "Morvanteline");
    return CreateFontIndirectA(&lf);
}

bool Blank(const std::vector<COLORREF>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](COLORREF c) { return c == kWhite; });
}

TEST(TruncatedFont, DrawingAfterTheFileIsCutFailsCleanly) {
    char name[] = "/tmp/morv-cut-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    const fs::path copy = dir / "Morvanteline.ttf";
    fs::copy_file(MORV_TEST_FONT, copy);

    {
        FcConfig* config = FcConfigCreate();
        ASSERT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(copy.c_str())));
        morv_test::CurrentFontConfig current(config);
        Canvas canvas;

        // What the intact font draws, with a font object of its own.
        morv_test::Obj<HFONT> intact(TestFont());
        const std::vector<COLORREF> ka = canvas.Draw(intact, 0x304B);
        ASSERT_FALSE(Blank(ka));

        // Realised and drawn once, then the file is emptied (every page FreeType could have
        // mapped is gone).
        morv_test::Obj<HFONT> font(TestFont());
        const std::vector<COLORREF> a = canvas.Draw(font, L'A');
        ASSERT_FALSE(Blank(a));
        ASSERT_EQ(truncate(copy.c_str(), 0), 0);

        // A character not drawn yet needs the file: nothing, or what the intact font drew.
        const std::vector<COLORREF> kaAfter = canvas.Draw(font, 0x304B);
        EXPECT_TRUE(Blank(kaAfter) || kaAfter == ka);
        // One drawn before is drawn as it was.
        EXPECT_EQ(canvas.Draw(font, L'A'), a);
        TEXTMETRICW metrics{};
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        EXPECT_TRUE(GetTextMetricsW(dc, &metrics));
        SelectObject(dc, old);
        DeleteDC(dc);

        // A font realised now finds an empty file: no font, drawn as nothing.
        morv_test::Obj<HFONT> late(TestFont());
        EXPECT_TRUE(Blank(canvas.Draw(late, L'A')));
    }
    fs::remove_all(dir);
}

} // namespace
