// A font file cut short while a realised font still reads it (a re-install that rewrites the file
// in place): drawing must go on or fail cleanly, never end the process with a signal.
#include "check_canvas.h"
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

using morv_test::CheckCanvas;

HFONT TestFont() {
    LOGFONTA lf{};
    lf.lfHeight = 30;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(lf.lfFaceName, "Morvanteline");
    return CreateFontIndirectA(&lf);
}

bool Blank(const std::vector<COLORREF>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(),
                       [](COLORREF c) { return c == CheckCanvas::kWhite; });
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
        CheckCanvas canvas;

        // What the intact font draws, with a font object of its own.
        morv_test::Obj<HFONT> intact(TestFont());
        const std::vector<COLORREF> ka = canvas.Draw(intact, 0x304B).pixels;
        ASSERT_FALSE(Blank(ka));

        // Realised and drawn once, then the file is emptied (every page FreeType could have
        // mapped is gone).
        morv_test::Obj<HFONT> font(TestFont());
        const std::vector<COLORREF> a = canvas.Draw(font, L'A').pixels;
        ASSERT_FALSE(Blank(a));
        ASSERT_EQ(truncate(copy.c_str(), 0), 0);

        // A character not drawn yet needs the file: nothing, or what the intact font drew.
        const std::vector<COLORREF> kaAfter = canvas.Draw(font, 0x304B).pixels;
        EXPECT_TRUE(Blank(kaAfter) || kaAfter == ka);
        // One drawn before is drawn as it was.
        const CheckCanvas::Drawn aAfter = canvas.Draw(font, L'A');
        EXPECT_EQ(aAfter.pixels, a);
        EXPECT_EQ(aAfter.metricsError, 0u);

        // A font realised now finds an empty file: no font, drawn as nothing.
        morv_test::Obj<HFONT> late(TestFont());
        EXPECT_TRUE(Blank(canvas.Draw(late, L'A').pixels));
    }
    fs::remove_all(dir);
}

} // namespace
