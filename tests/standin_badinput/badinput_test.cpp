// Bad input to every stand-in operation the check runner and the BMP writer use: each must give
// the failure value and last-error code platform.h documents, never crash, and leave the objects
// it was handed usable. Cases tests/standin_core already drives (a null, deleted, brush or
// bitmap handle where a context is wanted; deleted and wrong-kind objects for GetDIBits,
// GetObjectA, SelectObject, DeleteObject and FillRect; GetDIBits's header checks; the heap's
// block ownership; CreateFileA's error mapping; WriteFile and CloseHandle on bad handles;
// DeleteFileA) are not repeated; the rows here are the situations those leave out: fonts where
// other kinds are wanted, a context's own bitmap outliving the context, still-selected fonts,
// degenerate arguments, extreme coordinates and font records, and the last-error code's scope.
#include "gdi_owners.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The test font as the only font of a private fontconfig setup, for the whole program.
class PrivateFonts : public ::testing::Environment {
public:
    // googletest runs this once, before the first test. It builds a throwaway directory with one
    // font in it and a configuration that lists only that directory, so results do not depend on
    // the fonts installed on the machine.
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the path must sit in a writable
        // string, and root_ is taken from it only after the call has succeeded.
        std::string pattern = (fs::temp_directory_path() / "morv-badinput-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "fonts");
        fs::create_directories(root_ / "cache");
        fs::copy_file(MORV_TEST_FONT, root_ / "fonts" / "Morvanteline.ttf");
        // The stream is a temporary: it is destroyed at the end of this statement, which flushes
        // and closes the file before its path is handed to fontconfig.
        std::ofstream(root_ / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << (root_ / "fonts").string() << "</dir>\n"
            << "  <cachedir>" << (root_ / "cache").string() << "</cachedir>\n</fontconfig>\n";
        // fontconfig looks at this variable when it first loads its configuration, so it has to be
        // set before any test asks for a font. The last argument, 1, replaces a value inherited
        // from the caller's environment.
        setenv("FONTCONFIG_FILE", (root_ / "fonts.conf").c_str(), 1);
    }
    // The overload that takes an error code keeps a failed removal from throwing after the tests
    // have finished.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    fs::path root_;
};

// Registration happens during static initialization, because an environment has to be added before
// RUN_ALL_TESTS starts. googletest takes ownership of the object, so nothing here deletes it; the
// pointer exists only to make the initializer run.
[[maybe_unused]] ::testing::Environment* const privateFonts =
    ::testing::AddGlobalTestEnvironment(new PrivateFonts);

// Scoped owners.
using morv_test::Dc;
using morv_test::Obj;

constexpr int kSize = 16;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The zeroed header leaves biCompression at BI_RGB, and the positive height makes the rows
// bottom-up. A row is 16 * 3 = 48 bytes, already a multiple of four, so it has no padding. No
// pointer to the bits is requested, since the tests look at pixels through GetPixel. The caller
// owns the handle.
HBITMAP MakeCanvas() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSize;
    info.bmiHeader.biHeight = kSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

// At most LF_FACESIZE - 1 characters are copied into a zeroed record, so the name stays terminated
// even when it is cut short. The caller owns the returned font.
HFONT MakeFont(const char* face, LONG height = 30) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// A white 16 x 16 canvas selected into a context, with a font, and the odd handles the rows use.
class BadInput : public ::testing::Test {
protected:
    // The canvas must be selected before Paint, or the fill would go to the context's own bitmap.
    // The code is cleared last, so a test body does not start with one left by these calls.
    void SetUp() override {
        ASSERT_NE(SelectObject(dc_, canvas_.get()), nullptr);
        ASSERT_NE(SelectObject(dc_, font_.get()), nullptr);
        Paint(kWhite);
        // Only the stale handle value is kept, for the rows that pass a deleted font.
        deletedFont_ = MakeFont("Morvanteline");
        ASSERT_TRUE(DeleteObject(deletedFont_));
        SetLastError(0);
    }
    // The right and bottom edges of a RECT are exclusive, so kSize covers columns and rows 0 to
    // 15. A failed assertion here returns from Paint only; the calling test goes on.
    void Paint(COLORREF colour) {
        Obj brush(CreateSolidBrush(colour));
        const RECT all{0, 0, kSize, kSize};
        ASSERT_TRUE(FillRect(dc_, &all, static_cast<HBRUSH>(brush.get())));
    }
    // Pixels that are not white.
    int Marked() {
        // A failed GetPixel gives CLR_INVALID (0xFFFFFFFF), which differs from white (0x00FFFFFF)
        // and is therefore counted too. A result of 0 means that all 256 pixels were read and are
        // white.
        int marked = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                marked += GetPixel(dc_, x, y) != kWhite ? 1 : 0;
            }
        }
        return marked;
    }
    // A live handle of the wrong kind: a call given it has to check what the handle refers to, not
    // just whether it exists.
    HDC FontAsDc() const { return reinterpret_cast<HDC>(otherFont_.get()); }

    // Members are destroyed in reverse order, so dc_ stays last in this list: the canvas and font_
    // are selected into it, and deleting an object that is still selected fails with ERROR_BUSY.
    Obj<HBITMAP> canvas_{MakeCanvas()};
    Obj<HFONT> font_{MakeFont("Morvanteline")};
    Obj<HFONT> otherFont_{MakeFont("Morvanteline")};
    // A plain handle rather than an owner, because SetUp has already deleted the font and an owner
    // would try to delete it again.
    HFONT deletedFont_ = nullptr;
    Dc dc_;
};

// The call is stored, not made, when a table is built. The lambdas capture by reference, so the
// locals they use must outlive the run of the table.
struct Row {
    const char* operation;
    const char* situation;
    std::function<bool()> failed; // makes the call; true when it gave the failure value
    DWORD error;
};

// The code is reset before each row, so one left by an earlier row cannot satisfy a later one, and
// it is read straight after the call. The EXPECT forms let the remaining rows run after a failure.
// Rows share the fixture's objects, so a refused call that changed something can affect those
// below it.
void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + ": " + row.situation);
        SetLastError(0);
        EXPECT_TRUE(row.failed()) << "the failure value was not returned";
        EXPECT_EQ(GetLastError(), row.error);
    }
}

// Prepares the handles that are awkward to obtain, runs the table, then uses the same objects
// normally, so that a refusal which damaged one of them shows up at the end.
TEST_F(BadInput, EveryOperationRefusesWhatItCannotUse) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    // Two HeapFree rows try to release this block and must fail; the real release comes after the
    // table.
    void* block = HeapAlloc(heap, 0, 8);
    ASSERT_NE(block, nullptr);
    WCHAR text[] = u"A";
    const RECT r{0, 0, 4, 4};
    // A valid description, so that in the rows using it only the handle can be the reason for
    // refusal. A row of two 24-bit pixels is 6 bytes, padded to 8, so the image needs 16 of the 64
    // bytes in pixels.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<BYTE> pixels(64);
    BITMAP record{};

    // A context's own 1 x 1 bitmap, handed out by SelectObject, is gone with the context.
    HGDIOBJ orphan = nullptr;
    {
        // Selecting orphan back in takes the canvas out of the context. That has to come before
        // the end of the block, where bitmap, declared last, is destroyed first and must no longer
        // be selected.
        Dc gone;
        Obj bitmap(MakeCanvas());
        orphan = SelectObject(gone, bitmap.get());
        ASSERT_NE(orphan, nullptr);
        ASSERT_NE(SelectObject(gone, orphan), nullptr);
    }
    // A context whose original bitmap was swapped out stays selected-from; that bitmap is busy
    // while it is back in place.
    Dc holder;
    // The first SelectObject yields the context's own bitmap and the second puts it back. During
    // the table original is therefore alive and selected in holder, while held is selected nowhere
    // and free for the GetDIBits row.
    Obj held(MakeCanvas());
    HGDIOBJ original = SelectObject(holder, held.get());
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(SelectObject(holder, original), held.get());

    const std::vector<Row> rows = {
        {"CreateCompatibleDC", "a font as the reference context",
         [&] { return CreateCompatibleDC(FontAsDc()) == nullptr; }, ERROR_INVALID_HANDLE},
        {"SetTextColor", "a font as the context",
         [&] { return SetTextColor(FontAsDc(), 0) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"SetBkColor", "a font as the context",
         [&] { return SetBkColor(FontAsDc(), 0) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"SetBkMode", "mode 0", [&] { return SetBkMode(dc_, 0) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetBkMode", "mode 3", [&] { return SetBkMode(dc_, 3) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetBkMode", "mode -1", [&] { return SetBkMode(dc_, -1) == 0; }, ERROR_INVALID_PARAMETER},
        {"SetBkMode", "a font as the context", [&] { return SetBkMode(FontAsDc(), OPAQUE) == 0; },
         ERROR_INVALID_HANDLE},
        {"SelectObject", "a deleted font",
         [&] { return SelectObject(dc_, deletedFont_) == nullptr; }, ERROR_INVALID_HANDLE},
        {"SelectObject", "a font as the context",
         [&] { return SelectObject(FontAsDc(), otherFont_.get()) == nullptr; },
         ERROR_INVALID_HANDLE},
        {"SelectObject", "a context's own bitmap after the context was deleted",
         [&] { return SelectObject(dc_, orphan) == nullptr; }, ERROR_INVALID_HANDLE},
        {"SelectObject", "another context's own bitmap, selected there",
         [&] { return SelectObject(dc_, original) == nullptr; }, ERROR_BUSY},
        {"DeleteObject", "a font still selected into a context",
         [&] { return !DeleteObject(font_.get()); }, ERROR_BUSY},
        {"DeleteObject", "a context's own bitmap while it is selected",
         [&] { return !DeleteObject(original); }, ERROR_BUSY},
        {"DeleteObject", "a deleted font", [&] { return !DeleteObject(deletedFont_); },
         ERROR_INVALID_HANDLE},
        {"DeleteObject", "a context's own bitmap after the context was deleted",
         [&] { return !DeleteObject(orphan); }, ERROR_INVALID_HANDLE},
        {"DeleteDC", "a font", [&] { return !DeleteDC(FontAsDc()); }, ERROR_INVALID_HANDLE},
        {"GetObjectA", "a font",
         [&] { return GetObjectA(otherFont_.get(), sizeof record, &record) == 0; },
         ERROR_INVALID_HANDLE},
        {"GetObjectA", "a context's own bitmap after the context was deleted",
         [&] { return GetObjectA(orphan, sizeof record, &record) == 0; }, ERROR_INVALID_HANDLE},
        {"FillRect", "no rectangle",
         [&] { return !FillRect(dc_, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); },
         ERROR_INVALID_PARAMETER},
        {"FillRect", "a font as the brush",
         [&] { return !FillRect(dc_, &r, reinterpret_cast<HBRUSH>(otherFont_.get())); },
         ERROR_INVALID_HANDLE},
        {"FillRect", "a font as the context",
         [&] {
             return !FillRect(FontAsDc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         },
         ERROR_INVALID_HANDLE},
        {"GetPixel", "a font as the context",
         [&] { return GetPixel(FontAsDc(), 0, 0) == CLR_INVALID; }, ERROR_INVALID_HANDLE},
        {"TextOutW", "a deleted context",
         [&] {
             // The context is made and deleted inside the row, so TextOutW is the last call before
             // the code is read.
             HDC gone = CreateCompatibleDC(nullptr);
             DeleteDC(gone);
             return !TextOutW(gone, 0, 0, text, 1);
         },
         ERROR_INVALID_HANDLE},
        {"TextOutW", "a font as the context", [&] { return !TextOutW(FontAsDc(), 0, 0, text, 1); },
         ERROR_INVALID_HANDLE},
        {"TextOutW", "a bitmap as the context",
         [&] { return !TextOutW(reinterpret_cast<HDC>(canvas_.get()), 0, 0, text, 1); },
         ERROR_INVALID_HANDLE},
        {"TextOutW", "the most negative count", [&] { return !TextOutW(dc_, 0, 0, text, INT_MIN); },
         ERROR_INVALID_PARAMETER},
        {"CreateDIBSection", "a font as the context",
         [&] {
             return CreateDIBSection(FontAsDc(), &info, DIB_RGB_COLORS, nullptr, nullptr, 0) ==
                    nullptr;
         },
         ERROR_INVALID_HANDLE},
        {"CreateDIBSection", "no header",
         [&] {
             // Starting from a non-null pointer makes the later null check meaningful: it passes
             // only if the refused call wrote to the variable.
             void* bits = &info; // must be cleared
             const bool refused =
                 CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0) == nullptr;
             return refused && bits == nullptr;
         },
         ERROR_INVALID_PARAMETER},
        {"GetDIBits", "a font as the context",
         [&] {
             return GetDIBits(FontAsDc(), static_cast<HBITMAP>(held.get()), 0, 2, pixels.data(),
                              &info, DIB_RGB_COLORS) == 0;
         },
         ERROR_INVALID_HANDLE},
        {"GetDIBits", "a font as the bitmap",
         [&] {
             // The context, buffer and header are all usable here, which leaves the font handle as
             // the only cause for refusal.
             return GetDIBits(dc_, reinterpret_cast<HBITMAP>(otherFont_.get()), 0, 2, pixels.data(),
                              &info, DIB_RGB_COLORS) == 0;
         },
         ERROR_INVALID_HANDLE},
        {"HeapAlloc", "the standard error handle as the heap",
         [&] { return HeapAlloc(GetStdHandle(STD_ERROR_HANDLE), 0, 8) == nullptr; },
         ERROR_INVALID_HANDLE},
        {"HeapFree", "flags other than 0", [&] { return !HeapFree(heap, 1, block); },
         ERROR_INVALID_PARAMETER},
        {"HeapFree", "a file handle as the heap",
         [&] { return !HeapFree(GetStdHandle(STD_ERROR_HANDLE), 0, block); }, ERROR_INVALID_HANDLE},
        {"WriteFile", "standard input, which is not for writing",
         [&] {
             // 99 is a marker: finding 0 afterwards shows that the refused call still stored a
             // count.
             DWORD written = 99;
             const bool refused =
                 !WriteFile(GetStdHandle(STD_INPUT_HANDLE), "x", 1, &written, nullptr);
             return refused && written == 0;
         },
         ERROR_ACCESS_DENIED},
        {"CloseHandle", "a font", [&] { return !CloseHandle(otherFont_.get()); },
         ERROR_INVALID_HANDLE},
        {"GetStdHandle", "an unknown selector",
         [&] { return GetStdHandle(static_cast<DWORD>(-13)) == INVALID_HANDLE_VALUE; },
         ERROR_INVALID_HANDLE},
        {"GetStockObject", "the most negative index",
         [&] { return GetStockObject(INT_MIN) == nullptr; }, ERROR_INVALID_PARAMETER},
    };
    // Must run before the block is freed and before held is selected again, since the rows rely on
    // both states.
    ExpectRows(rows);

    // Everything refused is still usable by its owner; the block is still the caller's.
    EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_NE(SelectObject(holder, held.get()), nullptr);
    // Checked before the TextOutW below. SetUp left the canvas white, so any mark at this point
    // comes from a call in the table that reported failure.
    EXPECT_EQ(Marked(), 0) << "a refused call drew on the canvas";
    EXPECT_TRUE(TextOutW(dc_, 0, 0, text, 1));
    EXPECT_GT(Marked(), 0) << "the selected font draws";
}

// Degenerate but valid requests succeed, change nothing they should not, and leave the
// last-error code alone (operations set it on failure only).
TEST_F(BadInput, DegenerateRequestsSucceedQuietly) {
    WCHAR text[] = u"A\u304B";
    // The count of 5 is passed explicitly, so the zero unit in fourth place is part of the text
    // and does not end it. The array has no terminator, and its last unit is a high surrogate with
    // nothing after it.
    const WCHAR odd[] = {0xD800, 0xDFFF, 0xFFFF, 0x0000, 0xDBFF};
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // When draws is false the canvas must stay white. When it is true the check is merely skipped:
    // marks are allowed, not required.
    struct Case {
        const char* what;
        std::function<bool()> call; // true when the call succeeded as documented
        bool draws;                 // whether the canvas may change
    };
    const std::vector<Case> cases = {
        {"FillRect inverted",
         [&] {
             const RECT r{8, 8, 2, 2};
             return FillRect(dc_, &r, black) != 0;
         },
         false},
        {"FillRect empty",
         [&] {
             // Left and right are both 3, so the rectangle has no width although it spans six
             // rows.
             const RECT r{3, 3, 3, 9};
             return FillRect(dc_, &r, black) != 0;
         },
         false},
        {"FillRect beyond every edge",
         [&] {
             // The right edge of -1 lies left of column 0, so no canvas pixel is covered. The
             // height, INT_MAX - INT_MIN, is 4294967295, more than a LONG can hold, so a plain
             // subtraction of the edges would overflow.
             const RECT r{INT_MIN, INT_MIN, -1, INT_MAX};
             return FillRect(dc_, &r, black) != 0;
         },
         false},
        {"FillRect with the hollow brush",
         [&] {
             const RECT r{0, 0, kSize, kSize};
             return FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))) != 0;
         },
         false},
        {"TextOutW at the most negative corner",
         [&] { return TextOutW(dc_, INT_MIN, INT_MIN, text, 2) != 0; }, false},
        {"TextOutW at the most positive corner",
         [&] { return TextOutW(dc_, INT_MAX, INT_MAX, text, 2) != 0; }, false},
        {"TextOutW far left on the canvas's rows",
         [&] { return TextOutW(dc_, -100000, 0, text, 2) != 0; }, false},
        {"TextOutW on the baseline at the most negative row",
         [&] {
             // With baseline alignment the top of the text lies above y by the font's ascent,
             // which for INT_MIN falls below the range of int. The alignment is put back before
             // returning because the later cases share this context.
             SetTextAlign(dc_, TA_BASELINE);
             const bool ok = TextOutW(dc_, 0, INT_MIN, text, 2) != 0;
             SetTextAlign(dc_, TA_TOP | TA_LEFT);
             return ok;
         },
         false},
        {"TextOutW with unpaired surrogates, U+FFFF and NUL",
         [&] { return TextOutW(dc_, 0, 0, odd, 5) != 0; }, true},
        {"TextOutW with no text and a zero count",
         [&] { return TextOutW(dc_, 0, 0, nullptr, 0) != 0; }, false},
        {"GetPixel far outside", [&] { return GetPixel(dc_, INT_MAX, INT_MIN) == CLR_INVALID; },
         false},
        {"SetTextColor with CLR_INVALID as the colour",
         [&] {
             // The setter returns the previous colour, so the second call both restores it and
             // reads back what was stored: 0xFFFFFFFF must come back as 0x00FFFFFF, without its
             // top byte.
             const COLORREF before = SetTextColor(dc_, CLR_INVALID);
             return before != CLR_INVALID && SetTextColor(dc_, before) == 0x00FFFFFF;
         },
         false},
        {"SetBkColor with the top byte set",
         [&] {
             // The same round trip for the background: 0xFF123456 is stored as 0x00123456, and the
             // original colour is back in place for the next case.
             const COLORREF before = SetBkColor(dc_, 0xFF123456);
             return before != CLR_INVALID && SetBkColor(dc_, before) == 0x00123456;
         },
         false},
        {"SelectObject of the selected font again",
         [&] { return SelectObject(dc_, font_.get()) == font_.get(); }, false},
        {"DeleteObject of a stock brush",
         [&] { return DeleteObject(GetStockObject(WHITE_BRUSH)) != 0; }, false},
        {"HeapFree of no block", [&] { return HeapFree(GetProcessHeap(), 0, nullptr) != 0; },
         false},
        {"lstrcpyA of an empty string",
         [&] {
             char target[4] = {'x', 'y', 'z', '\0'};
             return lstrcpyA(target, "") == target && target[0] == '\0' && target[1] == 'y';
         },
         false},
    };
    // The order matters: the canvas is repainted before the marker code is set, and the code is
    // read before Marked makes its own calls. A nonzero marker reveals a call that clears the code
    // as well as one that sets it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paint(kWhite);
        SetLastError(0x1234);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(GetLastError(), 0x1234u);
        if (!c.draws) {
            EXPECT_EQ(Marked(), 0);
        }
    }
}

// Font records with extreme or malformed fields are accepted (only a null record is refused);
// drawing with them succeeds and metrics are either given consistently or refused with a code.
TEST_F(BadInput, ExtremeFontRecordsDrawWithoutHarm) {
    // The record is held by value and the font is made only in the loop, so each case has one font
    // alive beside the fixture's own.
    struct Case {
        const char* what;
        LOGFONTA lf;
    };
    std::vector<Case> cases;
    const auto add = [&](const char* what, const char* face, LONG height, LONG weight = 0,
                         BYTE quality = DEFAULT_QUALITY, BYTE charSet = DEFAULT_CHARSET) {
        LOGFONTA lf{};
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1); // lf is zeroed: stays terminated
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfQuality = quality;
        lf.lfCharSet = charSet;
        cases.push_back({what, lf});
    };
    // INT_MIN has no positive counterpart in 32 bits: negating it would need 2147483648, one more
    // than INT_MAX.
    add("most negative height", "Morvanteline", INT_MIN);
    add("most positive height", "Morvanteline", INT_MAX);
    add("height 1", "@Morvanteline", 1);
    add("height -1, no antialiasing", "@Morvanteline", -1, 0, NONANTIALIASED_QUALITY);
    add("negative weight", "Morvanteline", 30, -5);
    add("huge weight", "Morvanteline", 30, INT_MAX);
    add("quality out of range", "Morvanteline", 30, 0, 200);
    add("charset out of range", "@Morvanteline", 30, 0, DEFAULT_QUALITY, 255);
    // Once the prefix for vertical text is removed, no face name is left.
    add("face of only @", "@", 30);
    add("face @@", "@@Morvanteline", 30);
    add("face not installed, vertical", "@NoSuchFace", 30);
    add("face of high bytes", "\xff\xfe\x80", 30);
    // Built without add, whose copy stops one short of the field and so leaves a terminator. Here
    // all LF_FACESIZE bytes are 'M', and a reader must stop at the end of the field. The other
    // fields are zero, so the character set is 0 and not DEFAULT_CHARSET as in the cases above.
    cases.push_back({"face filling the field with no terminator", {}});
    cases.back().lf.lfHeight = 30;
    std::memset(cases.back().lf.lfFaceName, 'M', LF_FACESIZE);

    WCHAR text[] = u"A\u304B";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Obj font(CreateFontIndirectA(&c.lf));
        ASSERT_NE(font.get(), nullptr);
        HGDIOBJ previous = SelectObject(dc_, font.get());
        ASSERT_NE(previous, nullptr);
        SetLastError(0);
        EXPECT_TRUE(TextOutW(dc_, 1, 1, text, 2));
        TEXTMETRICW tm{};
        // Both outcomes are accepted. Given metrics must be consistent, with the height being
        // ascent plus descent; a refusal must leave a nonzero code, which is why the code was
        // cleared before drawing.
        if (GetTextMetricsW(dc_, &tm)) {
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
            EXPECT_GE(tm.tmAscent, 0);
            EXPECT_GE(tm.tmDescent, 0);
        } else {
            EXPECT_NE(GetLastError(), 0u);
        }
        // Puts the fixture's font back so that this case's font is no longer selected when its
        // owner goes out of scope at the end of the iteration.
        EXPECT_EQ(SelectObject(dc_, previous), font.get());
    }
}

// The last-error code belongs to the thread: a code set or caused on another thread is not
// seen here, and a new thread starts with 0.
TEST_F(BadInput, LastErrorIsPerThread) {
    SetLastError(ERROR_DISK_FULL);
    // The starting values are the opposite of what is expected, so both checks fail if the thread
    // never stores its results.
    DWORD seenThere = 1;
    DWORD causedThere = 0;
    std::thread other([&] {
        seenThere = GetLastError();
        EXPECT_EQ(SelectObject(nullptr, font_.get()), nullptr);
        causedThere = GetLastError();
        // A third code, set last on the other thread. If the code were shared, the final check
        // would find this one instead of ERROR_DISK_FULL.
        SetLastError(ERROR_ACCESS_DENIED);
    });
    // Joining first makes the thread's writes visible here and keeps the captured locals alive for
    // as long as it runs.
    other.join();
    EXPECT_EQ(seenThere, 0u);
    EXPECT_EQ(causedThere, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

} // namespace
