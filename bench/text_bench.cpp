// Drawing text: the first draw with a new font object (the face matched through fontconfig,
// opened with FreeType, sized, the glyph rendered) against a repeated TextOutW of one glyph with
// a font already used (the matched face and the rendered glyph cached), in both forms; and
// fontconfig's own start-up (configuration and cache read), paid once per process.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

const WCHAR kA[] = {0x0041};
const WCHAR kKa[] = {0x304B};

HFONT MakeFont(bool vertical) {
    LOGFONTA lf = {};
    lf.lfHeight = 30;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, vertical ? "@Morvanteline" : "Morvanteline");
    return CreateFontIndirectA(&lf);
}

// A 30 x 30 canvas selected into a device context, as the program draws on.
struct Surface {
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbm = bench::MakeCanvas(30, 30, bench::Content::Drawing);
    HGDIOBJ oldBitmap = nullptr;
    Surface() { oldBitmap = SelectObject(hdc, hbm); }
    ~Surface() {
        SelectObject(hdc, oldBitmap);
        DeleteObject(hbm);
        DeleteDC(hdc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    bool Ok() const { return hdc != nullptr && hbm != nullptr && oldBitmap != nullptr; }
};

// Draws one glyph with a font made for this draw and then deleted: every iteration matches and
// loads the face again (fontconfig's configuration stays loaded).
void BM_FirstDraw(benchmark::State& state) {
    const bool vertical = state.range(0) != 0;
    Surface s;
    if (!s.Ok()) {
        state.SkipWithError("cannot make the surface");
        return;
    }
    for (auto _ : state) {
        HFONT font = MakeFont(vertical);
        HGDIOBJ old = SelectObject(s.hdc, font);
        const BOOL ok = TextOutW(s.hdc, 0, 0, kKa, 1);
        SelectObject(s.hdc, old);
        DeleteObject(font);
        if (!ok) {
            state.SkipWithError("TextOutW failed");
            break;
        }
    }
}

// The same with fontconfig's configuration dropped and read again before each draw: what the
// first draw of a process costs.
void BM_FirstDrawFreshFontconfig(benchmark::State& state) {
    const bool vertical = state.range(0) != 0;
    Surface s;
    if (!s.Ok()) {
        state.SkipWithError("cannot make the surface");
        return;
    }
    for (auto _ : state) {
        if (!FcInitReinitialize()) {
            state.SkipWithError("FcInitReinitialize failed");
            break;
        }
        HFONT font = MakeFont(vertical);
        HGDIOBJ old = SelectObject(s.hdc, font);
        const BOOL ok = TextOutW(s.hdc, 0, 0, kKa, 1);
        SelectObject(s.hdc, old);
        DeleteObject(font);
        if (!ok) {
            state.SkipWithError("TextOutW failed");
            break;
        }
    }
}

// fontconfig's start-up alone: the configuration and its cache read again.
void BM_FontconfigStartUp(benchmark::State& state) {
    for (auto _ : state) {
        if (!FcInitReinitialize()) {
            state.SkipWithError("FcInitReinitialize failed");
            break;
        }
        // The configuration is loaded lazily; asking for it makes the load happen here.
        benchmark::DoNotOptimize(FcConfigGetCurrent());
    }
}

// One glyph drawn again and again with the same font.
void BM_RepeatedTextOut(benchmark::State& state) {
    const bool vertical = state.range(0) != 0;
    Surface s;
    HFONT font = MakeFont(vertical);
    if (!s.Ok() || font == nullptr) {
        state.SkipWithError("cannot make the surface or the font");
        return;
    }
    HGDIOBJ old = SelectObject(s.hdc, font);
    TextOutW(s.hdc, 0, 0, kA, 1); // the face is matched here, before the timing
    for (auto _ : state) {
        if (!TextOutW(s.hdc, 0, 0, kKa, 1)) {
            state.SkipWithError("TextOutW failed");
            break;
        }
    }
    SelectObject(s.hdc, old);
    DeleteObject(font);
}

// Argument: 0 the horizontal form, 1 the vertical-writing form.
BENCHMARK(BM_FontconfigStartUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstDrawFreshFontconfig)
    ->ArgName("vertical")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstDraw)->ArgName("vertical")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepeatedTextOut)->ArgName("vertical")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// True when the font the benchmarks draw with is the test font: its KA is black at (14, 25).
bool TestFontInUse() {
    Surface s;
    HFONT font = MakeFont(false);
    if (!s.Ok() || font == nullptr) {
        return false;
    }
    HGDIOBJ old = SelectObject(s.hdc, font);
    const RECT all = {0, 0, 30, 30};
    FillRect(s.hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    TextOutW(s.hdc, 0, 0, kKa, 1);
    const bool drawn = GetPixel(s.hdc, 14, 25) == RGB(0, 0, 0);
    SelectObject(s.hdc, old);
    DeleteObject(font);
    return drawn;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::UseTestFontOnly()) {
        bench::Die("cannot set up the private fontconfig configuration");
    }
    if (!TestFontInUse()) {
        bench::Die(
            "the test font Morvanteline is not the face drawn; the figures would not be its");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
