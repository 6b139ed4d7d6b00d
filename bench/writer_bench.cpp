// The BMP writer against a plain write-through write of the same bytes, its peak extra memory,
// and how its time grows with the canvas.
//
// Run with --peak-memory SIDE to measure, in this fresh process, what one SaveBitmapToFile call
// of a SIDE x SIDE canvas adds to the peak resident set and to the peak of live heap blocks; the
// benchmark WriterPeakMemory runs that in a child process and reports the figures as counters.
#include "bench_support.h"
#include "bitmap_output.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// ---- Live heap bytes, for the peak-memory measurement -------------------------------------------
// Every allocation through operator new (which the stand-in's process heap uses) is counted by
// its usable size; the peak is kept.

namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(void* p) {
    if (p != nullptr) {
        const std::size_t now = gLive += malloc_usable_size(p);
        std::size_t peak = gPeak.load();
        while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}
void Uncount(void* p) {
    if (p != nullptr) {
        gLive -= malloc_usable_size(p);
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n) {
    if (void* p = Counted(std::malloc(n == 0 ? 1 : n))) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(n == 0 ? 1 : n));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(n == 0 ? 1 : n));
}
void operator delete(void* p) noexcept {
    Uncount(p);
}
void operator delete[](void* p) noexcept {
    Uncount(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Uncount(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Uncount(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Uncount(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Uncount(p);
}

namespace {

constexpr LONG kFullSide = 4096;

std::string Target(const char* name) {
    return bench::ScratchDir() + "/" + name;
}

// SaveBitmapToFile of a SIDE x SIDE canvas, write-through as the writer always writes.
void BM_SaveBitmapToFile(benchmark::State& state) {
    const auto side = static_cast<LONG>(state.range(0));
    HBITMAP hbm = bench::MakeCanvas(side, side, bench::Content::Drawing);
    if (hbm == nullptr) {
        state.SkipWithError("cannot make the canvas");
        return;
    }
    const std::string file = Target("writer.bmp");
    for (auto _ : state) {
        if (!SaveBitmapToFile(file.c_str(), hbm)) {
            state.SkipWithError("SaveBitmapToFile failed");
            break;
        }
    }
    DeleteObject(hbm);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench::BmpFileBytes(side, side)));
    state.SetComplexityN(static_cast<std::int64_t>(side) * side);
}

// The same number of bytes written in one write to a new file opened with O_DSYNC.
void BM_RawWriteThroughPosix(benchmark::State& state) {
    const auto side = static_cast<LONG>(state.range(0));
    const std::vector<char> bytes(bench::BmpFileBytes(side, side), 'x');
    const std::string file = Target("raw-posix.bin");
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(fd);
        if (done != bytes.size()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

// The same through the platform's file calls: CreateFileA with FILE_FLAG_WRITE_THROUGH and one
// WriteFile.
void BM_RawWriteThroughCreateFile(benchmark::State& state) {
    const auto side = static_cast<LONG>(state.range(0));
    const std::vector<char> bytes(bench::BmpFileBytes(side, side), 'x');
    const std::string file = Target("raw-createfile.bin");
    for (auto _ : state) {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            state.SkipWithError("CreateFileA failed");
            break;
        }
        DWORD written = 0;
        const BOOL ok =
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        if (!ok) {
            state.SkipWithError("WriteFile failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

long MaxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak-memory measurement, in this process (fresh: nothing but the canvas has been made).
// Prints "image_bytes rss_extra_bytes heap_extra_bytes".
int MeasurePeakMemory(LONG side) {
    HBITMAP hbm = bench::MakeCanvas(side, side, bench::Content::Drawing);
    if (hbm == nullptr) {
        bench::Die("cannot make the canvas");
    }
    const std::string file = Target("writer-memory.bmp");
    const long rssBefore = MaxRssKiB();
    const std::size_t heapBefore = gLive.load();
    gPeak = heapBefore;
    if (!SaveBitmapToFile(file.c_str(), hbm)) {
        bench::Die("SaveBitmapToFile failed");
    }
    const std::size_t heapPeak = gPeak.load();
    const long rssAfter = MaxRssKiB();
    std::printf("%zu %ld %zu\n", bench::ImageBytes(side, side), (rssAfter - rssBefore) * 1024,
                heapPeak - heapBefore);
    DeleteObject(hbm);
    return 0;
}

// Runs the measurement above in a child process (this program with --peak-memory), so that
// neither the resident set nor the heap carries anything of earlier benchmarks.
void BM_WriterPeakMemory(benchmark::State& state) {
    const auto side = static_cast<LONG>(state.range(0));
    double image = 0;
    double rss = 0;
    double heap = 0;
    for (auto _ : state) {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) {
            state.SkipWithError("cannot find this program");
            break;
        }
        const std::string command =
            std::string("'") + self + "' --peak-memory " + std::to_string(side);
        FILE* child = popen(command.c_str(), "r");
        unsigned long long i = 0;
        long long r = 0;
        unsigned long long h = 0;
        const int fields = child != nullptr ? std::fscanf(child, "%llu %lld %llu", &i, &r, &h) : 0;
        const int status = child != nullptr ? pclose(child) : -1;
        if (fields != 3 || status != 0) {
            state.SkipWithError("the peak-memory child failed");
            break;
        }
        image = static_cast<double>(i);
        rss = static_cast<double>(r);
        heap = static_cast<double>(h);
    }
    state.counters["image_bytes"] = image;
    state.counters["rss_extra_bytes"] = rss;
    state.counters["heap_extra_bytes"] = heap;
    state.counters["rss_extra_images"] = image > 0 ? rss / image : 0;
    state.counters["heap_extra_images"] = image > 0 ? heap / image : 0;
}

// Wall time: the writer and the raw write both wait for the device.
BENCHMARK(BM_SaveBitmapToFile)
    ->Arg(kFullSide)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawWriteThroughPosix)
    ->Arg(kFullSide)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RawWriteThroughCreateFile)
    ->Arg(kFullSide)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriterPeakMemory)->Arg(kFullSide)->Iterations(1)->Unit(benchmark::kMillisecond);

// Growth: canvases from 30 x 30 to 4096 x 4096, N = pixel count.
void GrowthSizes(benchmark::internal::Benchmark* b) {
    for (int side : {30, 64, 128, 256, 512, 1024, 2048, 4096}) {
        b->Arg(side);
    }
}
BENCHMARK(BM_SaveBitmapToFile)
    ->Name("BM_SaveBitmapToFile_Growth")
    ->Apply(GrowthSizes)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return MeasurePeakMemory(static_cast<LONG>(std::atol(argv[2])));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
