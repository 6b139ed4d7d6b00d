// The free store refusing memory inside a drawing call: this program replaces operator new so
// that a chosen allocation from now throws std::bad_alloc, and makes each allocation of a fresh
// realisation and drawing fail in turn. The call must return its failure value with
// ERROR_NOT_ENOUGH_MEMORY (or succeed, where the allocation was not needed), never let the
// exception out, and leave nothing half done: the same call, unarmed, then draws as a clean run.
#include "check_canvas.h"
#include "font_config_scope.h"
#include "gdi_owners.h"
#include "platform.h"
#include "standin_font_caches.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations from now until the one that fails (0: none fails), and whether one failed.
std::atomic<long> untilFailure{0};
std::atomic<bool> failed{false};

void* Allocate(std::size_t size) {
    if (untilFailure.load() > 0 && untilFailure.fetch_sub(1) == 1) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// The font whose U+05D0 goes through 'ccmp' (HarfBuzz shapes it) and whose KA turns in the
// vertical form, as the only font; a home and cache folder of the test's own.
class OutOfMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "morv-oom-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = new fs::path(pattern);
        setenv("HOME", root_->c_str(), 1);
        setenv("XDG_CACHE_HOME", (*root_ / "cache").c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(*root_, ignored);
        delete root_;
    }
    static FcConfig* Fonts() {
        FcConfig* config = FcConfigCreate();
        const std::string path = MORV_TEXT_ALONE_DIR "/many-glyphs-64.ttf";
        EXPECT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())));
        return config;
    }

    static fs::path* root_;
};
fs::path* OutOfMemory::root_ = nullptr;

constexpr int kSize = 40;

struct Drawing {
    BOOL drawn = FALSE;
    DWORD error = 0;
    std::vector<COLORREF> pixels; // the same font drawn again unarmed, on a cleared canvas
};

// A font made for `face` at height 30 drawn with `text` on a fresh canvas, every font cache
// reset first, with the `nth` allocation of the drawing call failing (0: none); then drawn again
// with the same font, nothing failing, on the canvas cleared.
Drawing Draw(const char* face, const std::u16string& text, long nth) {
    StandinResetFontCaches();
    morv_test::Dc dc;
    morv_test::Obj<HBITMAP> canvas(morv_test::MakeTopDownBitmap(dc, kSize, kSize));
    LOGFONTA lf{};
    lf.lfHeight = 30;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    morv_test::Obj<HFONT> font(CreateFontIndirectA(&lf));
    EXPECT_NE(font.get(), nullptr);
    SelectObject(dc, canvas);
    HGDIOBJ old = SelectObject(dc, font);
    Drawing out;
    SetLastError(0);
    failed = false;
    untilFailure = nth;
    out.drawn =
        TextOutW(dc, 0, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()));
    untilFailure = 0;
    out.error = GetLastError();
    morv_test::Obj<HBRUSH> black(CreateSolidBrush(RGB(0, 0, 0)));
    const RECT all{0, 0, kSize, kSize};
    FillRect(dc, &all, black);
    EXPECT_TRUE(
        TextOutW(dc, 0, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size())));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            out.pixels.push_back(GetPixel(dc, x, y));
        }
    }
    SelectObject(dc, old);
    return out;
}

TEST_F(OutOfMemory, EveryAllocationOfADrawingFailsCleanly) {
    morv_test::CurrentFontConfig fonts(Fonts());
    struct Case {
        const char* face;
        std::u16string text;
    };
    for (const Case& c : {Case{"Morvanteline", u"\u05D0A"}, Case{"@Morvanteline", u"\u304B"}}) {
        SCOPED_TRACE(c.face);
        const Drawing clean = Draw(c.face, c.text, 0);
        ASSERT_TRUE(clean.drawn);
        long nth = 1;
        int refused = 0;
        for (;; ++nth) {
            const Drawing armed = Draw(c.face, c.text, nth);
            if (!failed) {
                break;
            }
            SCOPED_TRACE(nth);
            EXPECT_EQ(armed.pixels, clean.pixels);
            if (!armed.drawn) {
                ++refused;
                EXPECT_EQ(armed.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
            }
            ASSERT_LT(nth, 100000) << "the drawing never stops allocating";
        }
        // Every allocation was made to fail once, and some failures reached the caller.
        EXPECT_GT(nth, 1);
        EXPECT_GT(refused, 0);
        std::printf("%s: %ld allocations, %d refused drawings\n", c.face, nth - 1, refused);
    }
}

} // namespace
