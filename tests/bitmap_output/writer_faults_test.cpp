// The BMP writer's failure table and refusals, driven with real operating-system faults where
// the system makes them (a bad handle, a missing directory, a full device, a file-size limit)
// and with the stand-in's fault seam where it cannot (heap, memory context, read-back). Each
// case also checks the platform calls made, so that "nothing made" and the clean-up order (file,
// context, buffer, then the saved code) are seen directly. Linux only.
#include "bitmap_output.h"
#include "bmp_test_support.h"
#include "call_trace.h"
#include "standin_fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bmptest;
namespace fs = std::filesystem;

// Calls of a successful save, in order: the four writes include the colour-table write, made
// with 0 bytes when there is no table.
constexpr const char* kUpToFile = "GetObjectA HeapAlloc CreateCompatibleDC GetDIBits CreateFileA";
constexpr const char* kCleanUpAfterFile = "CloseHandle DeleteFileA DeleteDC HeapFree SetLastError";

std::string Trace(const std::string& head, const std::string& tail) {
    return head + " " + tail;
}

// ---- The failure table ----------------------------------------------------------------------

enum class Made { Canvas24, Palette8, DeletedHandle };
enum class Name { ExistingFile, InMissingDirectory, LinkToDevFull };
enum class Left { Untouched, NoneCreated, Deleted, Complete };

struct FailureRow {
    const char* label;
    Made bitmap;
    Name name;
    const char* seamOperation; // the operation the seam fails, or null
    DWORD seamError;
    rlim_t fileSizeLimit; // 0: none
    BOOL result;
    DWORD error; // last-error code on return
    Left left;
    std::string trace;
};

// What the child reports back through a pipe.
struct Outcome {
    BOOL result;
    DWORD error;
    char trace[1024];
};

// Saves in a forked child, so that a file-size limit or an armed fault stays in the child.
Outcome SaveInChild(const FailureRow& row, HBITMAP hbm, const std::string& path) {
    Outcome outcome{};
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (row.fileSizeLimit != 0) {
            std::signal(SIGXFSZ, SIG_IGN); // an oversized write fails with EFBIG instead
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = row.fileSizeLimit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(2);
            }
        }
        if (row.seamOperation != nullptr) {
            StandinFailCall(row.seamOperation, 1, row.seamError);
        }
        SetLastError(0x2A2A);
        StartTrace();
        Outcome child{};
        child.result = SaveBitmapToFile(path.c_str(), hbm);
        child.error = GetLastError();
        const std::string trace = StopTrace();
        std::strncpy(child.trace, trace.c_str(), sizeof child.trace - 1);
        const bool sent = write(fds[1], &child, sizeof child) == sizeof child;
        _exit(sent ? 0 : 3);
    }
    close(fds[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(fds[0]);
        return outcome;
    }
    std::size_t got = 0;
    while (got < sizeof outcome) {
        const ssize_t n =
            read(fds[0], reinterpret_cast<char*>(&outcome) + got, sizeof outcome - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(got, sizeof outcome);
    return outcome;
}

class FailureTableTest : public ScratchDirTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FailureTableTest, ResultFileAndLastErrorCode) {
    const FailureRow& row = GetParam();
    UniqueBitmap hbm;
    HBITMAP subject = nullptr;
    switch (row.bitmap) {
    case Made::Canvas24:
        hbm = MakeBitmap({"canvas", 24, 30, 30, false});
        subject = hbm.get();
        Paint(subject, 24, 30, 30);
        break;
    case Made::Palette8:
        hbm = MakeBitmap({"palette", 8, 9, 5, false});
        subject = hbm.get();
        Paint(subject, 8, 9, 5);
        break;
    case Made::DeletedHandle:
        subject = Create24BitBitmap(4, 4);
        ASSERT_TRUE(DeleteObject(subject));
        break;
    }
    ASSERT_NE(subject, nullptr);

    std::string path;
    switch (row.name) {
    case Name::ExistingFile:
        path = PathOf("out.bmp");
        WriteBytes(path, "old contents");
        break;
    case Name::InMissingDirectory:
        path = PathOf("missing-dir/out.bmp");
        break;
    case Name::LinkToDevFull:
        path = PathOf("full.bmp");
        fs::create_symlink("/dev/full", path);
        break;
    }

    const Outcome outcome = SaveInChild(row, subject, path);
    EXPECT_EQ(outcome.result, row.result);
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(std::string(outcome.trace), row.trace);

    switch (row.left) {
    case Left::Untouched: {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents");
        break;
    }
    case Left::NoneCreated:
        EXPECT_FALSE(fs::exists(dir_ / "missing-dir"));
        EXPECT_TRUE(fs::is_empty(dir_));
        break;
    case Left::Deleted:
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "the name is left without a file";
        EXPECT_TRUE(fs::exists("/dev/full"));
        break;
    case Left::Complete: {
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(Le32(bytes, 2), bytes.size());
        break;
    }
    }
}

const FailureRow kFailureRows[] = {
    {"Nothing", Made::Canvas24, Name::ExistingFile, nullptr, 0, 0, TRUE, 0, Left::Complete,
     Trace(kUpToFile, "WriteFile WriteFile WriteFile WriteFile CloseHandle DeleteDC HeapFree "
                      "SetLastError")},
    {"Description", Made::DeletedHandle, Name::ExistingFile, nullptr, 0, 0, FALSE,
     ERROR_INVALID_HANDLE, Left::Untouched, "GetObjectA!"},
    {"PixelBuffer", Made::Canvas24, Name::ExistingFile, "HeapAlloc", ERROR_NOT_ENOUGH_MEMORY, 0,
     FALSE, ERROR_NOT_ENOUGH_MEMORY, Left::Untouched, "GetObjectA HeapAlloc!"},
    {"MemoryDeviceContext", Made::Canvas24, Name::ExistingFile, "CreateCompatibleDC",
     ERROR_OUTOFMEMORY, 0, FALSE, ERROR_OUTOFMEMORY, Left::Untouched,
     "GetObjectA HeapAlloc CreateCompatibleDC! HeapFree SetLastError"},
    {"ReadBack", Made::Canvas24, Name::ExistingFile, "GetDIBits", ERROR_INVALID_PARAMETER, 0, FALSE,
     ERROR_INVALID_PARAMETER, Left::Untouched,
     "GetObjectA HeapAlloc CreateCompatibleDC GetDIBits! DeleteDC HeapFree SetLastError"},
    {"FileCreation", Made::Canvas24, Name::InMissingDirectory, nullptr, 0, 0, FALSE,
     ERROR_PATH_NOT_FOUND, Left::NoneCreated,
     "GetObjectA HeapAlloc CreateCompatibleDC GetDIBits CreateFileA! DeleteDC HeapFree "
     "SetLastError"},
    {"FirstWriteOnAFullDevice", Made::Canvas24, Name::LinkToDevFull, nullptr, 0, 0, FALSE,
     ERROR_DISK_FULL, Left::Deleted, Trace(kUpToFile, Trace("WriteFile!", kCleanUpAfterFile))},
    {"SecondWriteAtSizeLimit14", Made::Canvas24, Name::ExistingFile, nullptr, 0, 14, FALSE,
     ERROR_FILE_TOO_LARGE, Left::Deleted,
     Trace(kUpToFile, Trace("WriteFile WriteFile!", kCleanUpAfterFile))},
    {"ThirdWriteAtSizeLimit54", Made::Palette8, Name::ExistingFile, nullptr, 0, 54, FALSE,
     ERROR_FILE_TOO_LARGE, Left::Deleted,
     Trace(kUpToFile, Trace("WriteFile WriteFile WriteFile!", kCleanUpAfterFile))},
    {"FourthWriteAtSizeLimit54PlusTable", Made::Palette8, Name::ExistingFile, nullptr, 0,
     54 + 4 * 256, FALSE, ERROR_FILE_TOO_LARGE, Left::Deleted,
     Trace(kUpToFile, Trace("WriteFile WriteFile WriteFile WriteFile!", kCleanUpAfterFile))},
    // Without a table the third write has 0 bytes and passes even at the limit.
    {"FourthWriteAtSizeLimit54WithoutTable", Made::Canvas24, Name::ExistingFile, nullptr, 0, 54,
     FALSE, ERROR_FILE_TOO_LARGE, Left::Deleted,
     Trace(kUpToFile, Trace("WriteFile WriteFile WriteFile WriteFile!", kCleanUpAfterFile))},
};

INSTANTIATE_TEST_SUITE_P(Rows, FailureTableTest, ::testing::ValuesIn(kFailureRows),
                         [](const auto& row) { return std::string(row.param.label); });

// ---- Descriptions the writer refuses before making anything ---------------------------------

struct Description {
    std::string label;
    LONG width;
    LONG height;
    LONG widthBytes;
    WORD bpp;
};

BITMAP AsBitmap(const Description& d) {
    BITMAP bm{};
    bm.bmWidth = d.width;
    bm.bmHeight = d.height;
    bm.bmWidthBytes = d.widthBytes;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = d.bpp;
    return bm;
}

class DescribedBitmapTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        // A real canvas stands behind the false description, so that a writer that went on
        // would make a file.
        canvas_ = MakeBitmap({"canvas", 24, 30, 30, false});
        ASSERT_NE(canvas_, nullptr);
    }
    void TearDown() override {
        StandinClearFaults();
        ScratchDirTest::TearDown();
    }
    UniqueBitmap canvas_;
};

class RefusedTest : public DescribedBitmapTest,
                    public ::testing::WithParamInterface<Description> {};

TEST_P(RefusedTest, ReturnsFalseWithInvalidParameterAndMakesNothing) {
    const std::string path = PathOf("out.bmp");
    DescribeNextBitmapAs(AsBitmap(GetParam()));
    SetLastError(0);
    StartTrace();
    const BOOL result = SaveBitmapToFile(path.c_str(), canvas_.get());
    const DWORD error = GetLastError();
    EXPECT_EQ(StopTrace(), "GetObjectA SetLastError") << "no buffer, context or file";
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(fs::exists(path));
}

std::vector<Description> RefusedDescriptions() {
    std::vector<Description> rows;
    for (WORD bpp = 9; bpp <= 15; ++bpp) {
        rows.push_back({"Bpp" + std::to_string(bpp), 30, 30, 60, bpp});
    }
    rows.push_back({"ZeroWidth", 0, 30, 0, 24});
    rows.push_back({"ZeroHeight", 30, 0, 92, 24});
    rows.push_back({"NegativeWidth", -30, 30, 92, 24});
    rows.push_back({"NegativeHeight", 30, -30, 92, 24});
    rows.push_back({"ZeroBitsPerPixel", 30, 30, 92, 0});
    // Pixel data of exactly 2^32 bytes: the product overflows 32 bits.
    rows.push_back({"ImageOf4GiB", 65536, 16384, 262144, 32});
    rows.push_back({"LargestSizes24", 0x7FFFFFFF, 0x7FFFFFFF, 0, 24});
    rows.push_back({"LargestSizes1", 0x7FFFFFFF, 0x7FFFFFFF, 0, 1});
    // One row more than the largest image whose file size still fits 32 bits.
    rows.push_back({"FileSizePastLimit32", 1073741811, 1, 0, 32});
    rows.push_back({"FileSizePastLimitWithTable8", 2147483109, 2, 0, 8});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Descriptions, RefusedTest, ::testing::ValuesIn(RefusedDescriptions()),
                         [](const auto& row) { return row.param.label; });

// ---- Descriptions the writer accepts: the buffer it asks for ----------------------------------

struct Accepted {
    Description description;
    SIZE_T bufferBytes;
};

class AcceptedTest : public DescribedBitmapTest, public ::testing::WithParamInterface<Accepted> {};

TEST_P(AcceptedTest, AsksForPaddedRowsTimesHeight) {
    const Accepted& p = GetParam();
    const std::string path = PathOf("out.bmp");
    // The buffer request is failed, so no buffer of up to 4 GiB is really made.
    StandinFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
    DescribeNextBitmapAs(AsBitmap(p.description));
    StartTrace();
    const BOOL result = SaveBitmapToFile(path.c_str(), canvas_.get());
    const DWORD error = GetLastError();
    EXPECT_EQ(StopTrace(), "GetObjectA HeapAlloc!");
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << "as the platform left it";
    EXPECT_EQ(LastHeapAllocSize(), p.bufferBytes);
    EXPECT_FALSE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, AcceptedTest,
    ::testing::Values(
        // The largest images whose file size (pixel offset + image size) still fits 32 bits.
        Accepted{{"LargestFile32", 1073741810, 1, 0, 32}, 4294967240u},
        Accepted{{"LargestFileWithTable8", 2147483108, 2, 0, 8}, 4294966216u},
        // The reported row length is not used: rows are as the read-back delivers them.
        Accepted{{"RowsReportedPaddedTo2", 7, 5, 22, 24}, 5 * 24},
        Accepted{{"RowsReportedTooShort1", 33, 3, 6, 1}, 3 * 8},
        Accepted{{"RowsReportedTooLong", 30, 30, 1000, 24}, 30 * 92}),
    [](const auto& row) { return row.param.description.label; });

// ---- A read-back that claims more than the buffer ---------------------------------------------

class OverclaimingReadBackTest : public ScratchDirTest {};

TEST_F(OverclaimingReadBackTest, WritesNoMoreThanTheBufferHolds) {
    UniqueBitmap hbm = MakeBitmap({"canvas", 24, 30, 30, false});
    ASSERT_NE(hbm, nullptr);
    const std::vector<COLORREF> read = Paint(hbm.get(), 24, 30, 30);
    const std::string path = PathOf("out.bmp");
    GrowNextReadBackBy(4096);
    ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));
    const std::vector<std::uint8_t> f = ReadBytes(path);
    EXPECT_EQ(f.size(), 54u + 30u * 92u) << "the pixel write stops at the buffer's end";
    EXPECT_EQ(Le32(f, 2), f.size()) << "file size field";
    EXPECT_EQ(DecodeBmp(f), read);
}

// ---- A read-back that leaves the row padding as it found it ------------------------------------

class DirtyPaddingTest : public ScratchDirTest {};

// The writer zeroes the padding itself: a 9-pixel 24-bit row holds 27 bytes of pixels and 1 of
// padding, a 9-pixel 1-bit row 2 bytes of pixels and 2 of padding.
TEST_F(DirtyPaddingTest, PaddingBytesAreZeroWhateverTheReadBackLeft) {
    for (const int bpp : {1, 24}) {
        SCOPED_TRACE(bpp);
        UniqueBitmap hbm = MakeBitmap({"section", bpp, 9, 3, false});
        ASSERT_NE(hbm, nullptr);
        const std::vector<COLORREF> read = Paint(hbm.get(), bpp, 9, 3);
        const std::string path = PathOf("out.bmp");
        DirtyNextReadBackPadding();
        ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));
        const std::vector<std::uint8_t> f = ReadBytes(path);
        const std::size_t offset = 54 + 4 * TableEntries(bpp);
        const std::size_t row = static_cast<std::size_t>(PaddedRow(9, bpp));
        const std::size_t pixels = (9 * static_cast<std::size_t>(bpp) + 7) / 8;
        ASSERT_EQ(f.size(), offset + 3 * row);
        for (std::size_t y = 0; y < 3; ++y) {
            for (std::size_t i = pixels; i < row; ++i) {
                EXPECT_EQ(f[offset + y * row + i], 0) << "file row " << y << ", byte " << i;
            }
        }
        EXPECT_EQ(DecodeBmp(f), read);
    }
}

// ---- The canvas maker's calls ------------------------------------------------------------------

struct CanvasRow {
    const char* label;
    const char* seamOperation;
    bool made;
    const char* trace;
};

class CanvasMakerCallsTest : public ::testing::TestWithParam<CanvasRow> {
protected:
    void TearDown() override { StandinClearFaults(); }
};

TEST_P(CanvasMakerCallsTest, DeletesTheTemporaryContextWhateverWasMade) {
    const CanvasRow& row = GetParam();
    if (row.seamOperation != nullptr) {
        StandinFailCall(row.seamOperation, 1, ERROR_NOT_ENOUGH_MEMORY);
    }
    StartTrace();
    UniqueBitmap hbm(Create24BitBitmap(30, 30));
    EXPECT_EQ(StopTrace(), row.trace);
    EXPECT_EQ(hbm != nullptr, row.made);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CanvasMakerCallsTest,
    ::testing::Values(CanvasRow{"Made", nullptr, true,
                                "CreateCompatibleDC CreateDIBSection DeleteDC"},
                      // The platform makes a section without a context; the null context is deleted
                      // all the same, and its failure is not looked at.
                      CanvasRow{"NoContext", "CreateCompatibleDC", true,
                                "CreateCompatibleDC! CreateDIBSection DeleteDC!"},
                      CanvasRow{"NoBitmap", "CreateDIBSection", false,
                                "CreateCompatibleDC CreateDIBSection! DeleteDC"}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
