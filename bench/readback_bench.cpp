// The read-back (GetDIBits) of a 24-bit canvas into each format the writer can ask for, against
// memcpy of the same bytes, and how its time grows with the canvas.
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr LONG kSide = 1024;

// The information header with room for a 256-entry colour table behind it.
struct Info256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// GetDIBits of a side x side 24-bit canvas into format `bpp`, rows bottom row first as the
// writer reads them. Bytes processed count the source image, as for memcpy below.
void ReadBack(benchmark::State& state, LONG side, int bpp, bench::Content content) {
    HBITMAP hbm = bench::MakeCanvas(side, side, content);
    HDC hdc = CreateCompatibleDC(nullptr);
    if (hbm == nullptr || hdc == nullptr) {
        state.SkipWithError("cannot make the canvas or the device context");
        return;
    }
    std::vector<BYTE> out(bench::ImageBytes(side, side, bpp));
    Info256 info{};
    for (auto _ : state) {
        std::memset(&info.bmiHeader, 0, sizeof info.bmiHeader);
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = side;
        info.bmiHeader.biHeight = side;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bpp);
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(out.size());
        if (GetDIBits(hdc, hbm, 0, static_cast<UINT>(side), out.data(),
                      reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) != side) {
            state.SkipWithError("GetDIBits failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    DeleteDC(hdc);
    DeleteObject(hbm);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench::ImageBytes(side, side)));
    state.SetComplexityN(static_cast<std::int64_t>(side) * side);
}

void BM_ReadBack(benchmark::State& state) {
    ReadBack(state, kSide, static_cast<int>(state.range(0)),
             state.range(1) == 0 ? bench::Content::Drawing : bench::Content::Noise);
}

// The floor every conversion is compared with: copying the 24-bit image's bytes.
void BM_Memcpy(benchmark::State& state) {
    const std::size_t bytes = bench::ImageBytes(kSide, kSide);
    std::vector<BYTE> from(bytes, 0x5A);
    std::vector<BYTE> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void BM_ReadBack_Growth(benchmark::State& state) {
    ReadBack(state, static_cast<LONG>(state.range(0)), 24, bench::Content::Drawing);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
// Arguments: target bits per pixel; content (0 drawing, 1 noise).
BENCHMARK(BM_ReadBack)
    ->ArgNames({"bpp", "noise"})
    ->ArgsProduct({{24, 32, 8, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadBack_Growth)
    ->Arg(30)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
