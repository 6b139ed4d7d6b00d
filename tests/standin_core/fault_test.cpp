// The test-only fault seam: an armed operation fails on the chosen call with the chosen code,
// once, and every operation of the stand-in's core answers to it.
#include "support.h"

#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

namespace standin_test {
namespace {

// Compared with GetLastError after a fault, so a match shows the code came from the arming and not
// from the zero set just before the call.
constexpr DWORD kArmedCode = 0xC0DE;

// The fixture owns the handles and the scratch path that the operation table works on. The tests
// walk that table, arm an operation by its name, run its `call` and read the last-error code
// straight afterwards.
class FaultTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // A fatal assertion in SetUp keeps the test body from running, so no operation is tried on
        // a context without its surface.
        ASSERT_NE(SelectObject(dc_, surface_), nullptr);
        // The process id keeps test processes running at the same time from writing and deleting
        // each other's file.
        path_ = ::testing::TempDir() + "standin_fault_" + std::to_string(getpid());
    }
    void TearDown() override {
        // The result is ignored because the file need not exist: the arming test never creates it.
        std::remove(path_.c_str());
        StandinTest::TearDown();
    }

    // One call of each operation; returns true when the call failed. Whatever a successful call
    // made is released again.
    struct Operation {
        // Passed to StandinFailCall as well as to the trace, so it must be the exact name the
        // operation is armed under.
        const char* name;
        // A failing call must return with the operation's last-error code still in place, because
        // the test reads GetLastError after it. Any cleanup that could change the code has to save
        // and restore it.
        std::function<bool()> call;
    };
    // The lambdas capture `this` and use the fixture's members, so the table must not outlive the
    // fixture. On the successful path an entry calls its named operation exactly once; a second
    // call would upset the counting in TheNthCallFails. Helper calls go by other names and so do
    // not use up the armed count.
    std::vector<Operation> Operations() {
        return {
            {"CreateCompatibleDC",
             [] {
                 HDC h = CreateCompatibleDC(nullptr);
                 // The short circuit skips DeleteDC after a failed creation, which leaves the
                 // creation's error code untouched. The other creation entries follow the same
                 // pattern.
                 return h == nullptr || !DeleteDC(h);
             }},
            {"DeleteDC", [] { return !DeleteDC(CreateCompatibleDC(nullptr)); }},
            {"CreateDIBSection",
             [] {
                 HBITMAP h = MakeSection(2, 2, 24);
                 return h == nullptr || !DeleteObject(h);
             }},
            {"CreateBitmap",
             [] {
                 HBITMAP h = CreateBitmap(2, 2, 1, 1, nullptr);
                 return h == nullptr || !DeleteObject(h);
             }},
            {"CreateSolidBrush",
             [] {
                 HBRUSH h = CreateSolidBrush(0);
                 return h == nullptr || !DeleteObject(h);
             }},
            {"DeleteObject", [] { return !DeleteObject(CreateSolidBrush(0)); }},
            {"SelectObject",
             [this] { return SelectObject(dc_, GetStockObject(BLACK_BRUSH)) == nullptr; }},
            {"GetObjectA",
             [this] {
                 BITMAP record{};
                 return GetObjectA(free_, sizeof record, &record) == 0;
             }},
            {"GetDIBits",
             [this] {
                 Info info(2, 2, 24);
                 // A row of 2 pixels at 24 bpp takes 6 bytes, padded to 8, so 2 rows fill exactly
                 // 16 bytes.
                 BYTE buffer[16];
                 return GetDIBits(dc_, free_, 0, 2, buffer, info.get(), DIB_RGB_COLORS) == 0;
             }},
            {"FillRect",
             [this] {
                 const RECT r{0, 0, 1, 1};
                 return !FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
             }},
            {"GetPixel", [this] { return GetPixel(dc_, 0, 0) == CLR_INVALID; }},
            {"SetPixel", [this] { return SetPixel(dc_, 0, 0, 0) == CLR_INVALID; }},
            {"GetProcessHeap", [] { return GetProcessHeap() == nullptr; }},
            {"HeapAlloc",
             [] {
                 void* block = HeapAlloc(GetProcessHeap(), 0, 8);
                 return block == nullptr || !HeapFree(GetProcessHeap(), 0, block);
             }},
            {"HeapFree",
             [] {
                 void* block = HeapAlloc(GetProcessHeap(), 0, 8);
                 if (HeapFree(GetProcessHeap(), 0, block)) {
                     return false;
                 }
                 // Saved before the retry below, which makes calls of its own that could change
                 // the code.
                 const DWORD code = GetLastError();
                 HeapFree(GetProcessHeap(), 0, block); // the block is still owned
                 SetLastError(code);
                 return true;
             }},
            {"lstrcpyA",
             [] {
                 // Room for three characters and the terminator, with nothing to spare.
                 char copy[4];
                 return lstrcpyA(copy, "abc") == nullptr;
             }},
            {"CreateFileA",
             [this] {
                 HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
                 return h == INVALID_HANDLE_VALUE || !CloseHandle(h);
             }},
            {"WriteFile",
             [this] {
                 HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
                 // A marker no 3-byte write can produce, so a zero afterwards must have been
                 // stored by WriteFile.
                 DWORD written = 12345;
                 const bool failed = !WriteFile(h, "abc", 3, &written, nullptr);
                 const DWORD code = GetLastError();
                 CloseHandle(h);
                 SetLastError(code);
                 // A failed write must also reset the count. If it left 12345 behind, this returns
                 // false and the test reports that the armed call did not fail.
                 return failed && written == 0;
             }},
            {"CloseHandle",
             [this] {
                 HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
                 if (CloseHandle(h)) {
                     return false;
                 }
                 const DWORD code = GetLastError();
                 // The fault has been spent by the first close, so this one really closes the file
                 // and no descriptor is left over.
                 CloseHandle(h); // a failed close leaves the handle open
                 SetLastError(code);
                 return true;
             }},
            {"DeleteFileA",
             [this] {
                 // The file is created and closed first, so an unarmed delete has something to
                 // remove and can succeed.
                 CloseHandle(CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
                 return !DeleteFileA(path_.c_str());
             }},
            {"GetStdHandle", [] { return GetStdHandle(STD_ERROR_HANDLE) == INVALID_HANDLE_VALUE; }},
        };
    }

    Dc dc_;
    Obj<HBITMAP> surface_{MakeSection(2, 2, 24)};
    // Selected into no context, unlike `surface_`, so GetObjectA and GetDIBits work on a bitmap
    // that is not in use as a drawing surface.
    Obj<HBITMAP> free_{MakeSection(2, 2, 24)};
    std::string path_;
};

TEST_F(FaultTest, TheArmedCallFailsOnceWithTheArmedCode) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // Proves the operation works in this setup, so the failure that follows can only come from
        // the arming. It also shows that counting starts at the arming: this earlier call does not
        // count, and the next one is call 1.
        ASSERT_FALSE(op.call()) << "succeeds unarmed";
        StandinFailCall(op.name, 1, kArmedCode);
        // Without this, the code left by the previous operation's fault would satisfy the check
        // even if this operation set none.
        SetLastError(0);
        EXPECT_TRUE(op.call());
        EXPECT_EQ(GetLastError(), kArmedCode);
        EXPECT_FALSE(op.call()) << "a fault fires once";
    }
}

TEST_F(FaultTest, TheNthCallFails) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // With a count of 3, calls 1 and 2 pass, call 3 fails and call 4 passes again.
        StandinFailCall(op.name, 3, kArmedCode);
        EXPECT_FALSE(op.call());
        EXPECT_FALSE(op.call());
        EXPECT_TRUE(op.call());
        EXPECT_FALSE(op.call());
    }
}

TEST_F(FaultTest, ArmingIsPerOperationReplaceableAndClearable) {
    StandinFailCall("GetPixel", 1, kArmedCode);
    EXPECT_NE(SetPixel(dc_, 0, 0, 0), CLR_INVALID) << "another operation is unaffected";
    // The new count starts afresh: the first read passes and the second fails with ERROR_BUSY. Had
    // the first arming survived, the first read would fail.
    StandinFailCall("GetPixel", 2, ERROR_BUSY); // replaces the first arming
    EXPECT_NE(GetPixel(dc_, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc_, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));

    StandinFailCall("GetPixel", 1, kArmedCode);
    StandinClearFaults();
    EXPECT_NE(GetPixel(dc_, 0, 0), CLR_INVALID);

    StandinFailCall("GetPixel", 0, kArmedCode); // never fires
    // A null name must be accepted without harm and must not act as a wildcard that hits GetPixel.
    StandinFailCall(nullptr, 1, kArmedCode);
    EXPECT_NE(GetPixel(dc_, 0, 0), CLR_INVALID);
}

} // namespace
} // namespace standin_test
