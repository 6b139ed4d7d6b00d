// Graphics objects and device contexts: selection, ownership, deletion, and how every operation
// treats a bad handle or argument.
#include "support.h"

#include <climits>
#include <functional>
#include <string>

namespace standin_test {
namespace {

// Success is a return value equal to the record's size. The check is not fatal, so on failure the
// caller goes on with whatever the record holds, which starts out zeroed.
BITMAP Describe(HGDIOBJ h) {
    BITMAP record{};
    EXPECT_EQ(GetObjectA(h, sizeof record, &record), static_cast<int>(sizeof record));
    return record;
}

TEST_F(StandinTest, SelectReturnsTheObjectOfTheSameKindItReplaced) {
    Dc dc;
    ASSERT_NE(dc.get(), nullptr);
    Obj<HBITMAP> a(MakeSection(3, 2, 24));
    Obj<HBITMAP> b(MakeSection(5, 4, 24));
    Obj<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));

    // Kept so that it can be selected again at the end, which also frees the last section from the
    // context.
    HGDIOBJ original = SelectObject(dc, a);
    ASSERT_NE(original, nullptr);
    const BITMAP first = Describe(original);
    EXPECT_EQ(first.bmWidth, 1) << "a new context holds a 1 x 1 monochrome bitmap";
    EXPECT_EQ(first.bmHeight, 1);
    EXPECT_EQ(first.bmBitsPixel, 1);

    EXPECT_EQ(SelectObject(dc, b), a.get());
    EXPECT_EQ(SelectObject(dc, b), b.get()) << "selecting the selected bitmap again returns it";
    // Pixel (4, 3) is the last one of the 5 x 4 bitmap and lies outside the 3 x 2 one, so reading
    // it tells the two apart. In the next check x = 5 is one past the edge.
    EXPECT_EQ(GetPixel(dc, 4, 3), RGB(0, 0, 0)) << "b is the surface now";
    EXPECT_EQ(GetPixel(dc, 5, 3), CLR_INVALID);

    // A brush replaces the brush and leaves the bitmap alone.
    HGDIOBJ originalBrush = SelectObject(dc, brush);
    ASSERT_NE(originalBrush, nullptr);
    BITMAP record{};
    // Shows that selecting a brush returned the previous brush, not the bitmap.
    EXPECT_EQ(GetObjectA(originalBrush, sizeof record, &record), 0) << "not a bitmap";
    EXPECT_EQ(SelectObject(dc, originalBrush), brush.get());
    EXPECT_EQ(SelectObject(dc, original), b.get());
    EXPECT_EQ(GetPixel(dc, 1, 0), CLR_INVALID) << "the 1 x 1 bitmap is back";
}

TEST_F(StandinTest, ABitmapIsSelectedIntoOneContextAtATime) {
    Dc first;
    Dc second;
    Obj<HBITMAP> bitmap(MakeSection(2, 2, 24));
    HGDIOBJ original = SelectObject(first, bitmap);
    ASSERT_NE(original, nullptr);
    SetLastError(0);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    // Selecting the original back is what releases `bitmap` from the first context, and the return
    // value confirms it had stayed there through the refused attempt.
    EXPECT_EQ(SelectObject(first, original), bitmap.get());
    EXPECT_NE(SelectObject(second, bitmap), nullptr) << "free once the first let it go";
    // Brushes may be shared.
    Obj<HBRUSH> brush(CreateSolidBrush(0));
    EXPECT_NE(SelectObject(first, brush), nullptr);
    EXPECT_NE(SelectObject(second, brush), nullptr);
}

// A memory context takes sections of every depth, but device-dependent bitmaps only when
// monochrome or in the screen's 32 bpp format. A refusal leaves the context with its bitmap and
// the refused one free; a success leaves the last-error code alone.
TEST_F(StandinTest, AContextTakesDeviceDependentBitmapsOnlyMonochromeOrInTheScreensFormat) {
    // `section` chooses between the two ways of making the bitmap, and `taken` is the expected
    // answer of SelectObject.
    struct Case {
        int bpp;
        bool section;
        bool taken;
    };
    // Pairs the same six depths with both kinds of bitmap. The section rows are all accepted, so
    // depth matters only for device-dependent bitmaps, where 1 and 32 pass.
    const Case cases[] = {
        {1, false, true},   {4, false, false}, {8, false, false}, {16, false, false},
        {24, false, false}, {32, false, true}, {1, true, true},   {4, true, true},
        {8, true, true},    {16, true, true},  {24, true, true},  {32, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) +
                     (c.section ? " bpp section" : " bpp device-dependent"));
        // A new context for each case, so every selection starts from the context's own 1 x 1
        // bitmap.
        Dc dc;
        HBITMAP made = c.section ? MakeSection(5, 3, static_cast<WORD>(c.bpp))
                                 : CreateBitmap(5, 3, 1, static_cast<UINT>(c.bpp), nullptr);
        ASSERT_NE(made, nullptr);
        // A marker that must survive a successful selection; a refusal has to overwrite it.
        SetLastError(0xDEAD);
        HGDIOBJ previous = SelectObject(dc, made);
        if (c.taken) {
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(Describe(previous).bmWidth, 1) << "the context's own bitmap came back";
            EXPECT_EQ(GetLastError(), 0xDEADu);
            // (4, 2) is the far corner of the 5 x 3 bitmap, readable only if that bitmap really
            // became the surface. The refused branch uses the same pixel to show that it did not.
            EXPECT_NE(GetPixel(dc, 4, 2), CLR_INVALID);
            // Puts the context's bitmap back, which frees `made` for the deletion below.
            EXPECT_EQ(SelectObject(dc, previous), made);
        } else {
            EXPECT_EQ(previous, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
            EXPECT_EQ(GetPixel(dc, 4, 2), CLR_INVALID) << "still the 1 x 1 bitmap";
        }
        EXPECT_TRUE(DeleteObject(made)) << "selected into no context";
    }
}

TEST_F(StandinTest, DeletingASelectedObjectIsRefusedUntilItIsReleased) {
    Obj<HBITMAP> bitmap(MakeSection(2, 2, 24));
    // The brush and the context are raw handles, because deleting them is part of what is being
    // checked.
    HBRUSH brush = CreateSolidBrush(0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ originalBitmap = SelectObject(dc, bitmap);
    HGDIOBJ originalBrush = SelectObject(dc, brush);
    for (HGDIOBJ selected : {static_cast<HGDIOBJ>(bitmap.get()), static_cast<HGDIOBJ>(brush)}) {
        SetLastError(0);
        EXPECT_FALSE(DeleteObject(selected));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    }
    // Once replaced, the brush is free, and the same deletion that was refused above goes through.
    EXPECT_EQ(SelectObject(dc, originalBrush), brush);
    EXPECT_TRUE(DeleteObject(brush));
    // Deleting the context releases the bitmap; the bitmap stays usable by its owner.
    ASSERT_NE(originalBitmap, nullptr);
    // The bitmap is still selected at this point. Deleting the context must drop that hold without
    // deleting the bitmap, or the selection below would fail.
    EXPECT_TRUE(DeleteDC(dc));
    Dc other;
    EXPECT_NE(SelectObject(other, bitmap), nullptr);
}

// A context's own 1 x 1 bitmap, handed out by SelectObject and selected elsewhere, outlives its
// context instead of leaving the other context a dangling surface.
TEST_F(StandinTest, AContextsOwnBitmapSelectedElsewhereOutlivesIt) {
    // A raw handle, since this context is deleted in the middle of the test while its bitmap is
    // still in use.
    HDC first = CreateCompatibleDC(nullptr);
    Obj<HBITMAP> canvas(MakeSection(2, 2, 24));
    // Selecting the canvas hands out the context's own bitmap and leaves it free, so the second
    // context can take it without ERROR_BUSY.
    HGDIOBJ own = SelectObject(first, canvas);
    ASSERT_NE(own, nullptr);
    Dc second;
    HGDIOBJ secondOwn = SelectObject(second, own);
    ASSERT_NE(secondOwn, nullptr);
    ASSERT_TRUE(DeleteDC(first));
    SetLastError(0);
    EXPECT_EQ(GetPixel(second, 0, 0), RGB(0, 0, 0)) << "still drawing on it";
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(DeleteObject(own)) << "still selected";
    EXPECT_EQ(SelectObject(second, secondOwn), own);
    // With its context gone and the second one released, the bitmap is an ordinary object that the
    // caller can delete.
    EXPECT_TRUE(DeleteObject(own));
}

TEST_F(StandinTest, StockObjectsSurviveDeletion) {
    // The stock brushes have consecutive indexes, so the loop reaches them all; the checks at the
    // end use the values just outside the range.
    for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i) {
        HGDIOBJ stock = GetStockObject(i);
        ASSERT_NE(stock, nullptr) << i;
        // Deletion reports success but has no effect: the next lookup must return the same handle,
        // and the white brush must still paint.
        EXPECT_TRUE(DeleteObject(stock));
        EXPECT_EQ(GetStockObject(i), stock);
    }
    const RECT r{0, 0, 1, 1};
    Dc dc;
    EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetStockObject(NULL_BRUSH + 1), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
}

// ---- Bad handles, for every operation that takes one ----------------------------------------

// Handles that are not what an operation wants: null, deleted, a never-issued value, a small
// integer, and one of the wrong kind (filled per operation).
class BadHandleTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // The deleted handles are made here, after the member initialisers have run, so the live
        // `bitmap_`, `brush_` and `dc_` cannot have been given one of their values.
        deletedDc_ = CreateCompatibleDC(nullptr);
        DeleteDC(deletedDc_);
        deletedBitmap_ = MakeSection(2, 2, 24);
        DeleteObject(deletedBitmap_);
        deletedBrush_ = CreateSolidBrush(0);
        DeleteObject(deletedBrush_);
    }
    // Checks that `call` fails with `error` for each handle.
    void ExpectAllFail(const std::string& operation, const std::vector<HGDIOBJ>& handles,
                       const std::function<bool(HGDIOBJ)>& fails,
                       DWORD error = ERROR_INVALID_HANDLE) {
        for (HGDIOBJ h : handles) {
            SCOPED_TRACE(operation + " with handle " +
                         std::to_string(reinterpret_cast<std::uintptr_t>(h)));
            // Reset for every handle, so a code left by the previous one cannot pass for this
            // one's.
            SetLastError(0);
            EXPECT_TRUE(fails(h));
            EXPECT_EQ(GetLastError(), error);
        }
    }
    // Null must stay first: the context test erases the first element for the operations that
    // allow it.
    std::vector<HGDIOBJ> NotADc() {
        return {nullptr,
                deletedDc_,
                bitmap_.get(),
                brush_.get(),
                reinterpret_cast<HGDIOBJ>(0x4D000000),
                reinterpret_cast<HGDIOBJ>(1)};
    }

    HDC deletedDc_ = nullptr;
    HBITMAP deletedBitmap_ = nullptr;
    HBRUSH deletedBrush_ = nullptr;
    Obj<HBITMAP> bitmap_{MakeSection(4, 4, 24)};
    Obj<HBRUSH> brush_{CreateSolidBrush(RGB(9, 9, 9))};
    Dc dc_;
};

TEST_F(BadHandleTest, EveryContextOperationRefusesWhatIsNotAContext) {
    const RECT r{0, 0, 2, 2};
    Info info(4, 4, 24);
    // A row of 4 pixels at 24 bpp is 12 bytes, already a multiple of 4, so 4 rows need 48 of these
    // 64 bytes.
    std::vector<BYTE> buffer(64);
    const auto dc = [](HGDIOBJ h) { return static_cast<HDC>(h); };
    // Here and below the other arguments are valid, so the handle is the only reason a call can
    // fail.
    ExpectAllFail("FillRect", NotADc(), [&](HGDIOBJ h) { return !FillRect(dc(h), &r, brush_); });
    ExpectAllFail("GetPixel", NotADc(),
                  [&](HGDIOBJ h) { return GetPixel(dc(h), 0, 0) == CLR_INVALID; });
    ExpectAllFail("SetPixel", NotADc(),
                  [&](HGDIOBJ h) { return SetPixel(dc(h), 0, 0, 0) == CLR_INVALID; });
    ExpectAllFail("SelectObject", NotADc(),
                  [&](HGDIOBJ h) { return SelectObject(dc(h), brush_) == nullptr; });
    ExpectAllFail("DeleteDC", NotADc(), [&](HGDIOBJ h) { return !DeleteDC(dc(h)); });
    ExpectAllFail("SetTextColor", NotADc(),
                  [&](HGDIOBJ h) { return SetTextColor(dc(h), 0) == CLR_INVALID; });
    ExpectAllFail("SetBkColor", NotADc(),
                  [&](HGDIOBJ h) { return SetBkColor(dc(h), 0) == CLR_INVALID; });
    ExpectAllFail("SetBkMode", NotADc(), [&](HGDIOBJ h) { return SetBkMode(dc(h), OPAQUE) == 0; });
    ExpectAllFail("SetTextAlign", NotADc(),
                  [&](HGDIOBJ h) { return SetTextAlign(dc(h), TA_TOP) == GDI_ERROR; });
    // null is allowed (no context needed) for these two, so it is left out.
    std::vector<HGDIOBJ> notNull = NotADc();
    notNull.erase(notNull.begin());
    ExpectAllFail("CreateCompatibleDC", notNull,
                  [&](HGDIOBJ h) { return CreateCompatibleDC(dc(h)) == nullptr; });
    ExpectAllFail("CreateDIBSection", notNull, [&](HGDIOBJ h) {
        return CreateDIBSection(dc(h), info.get(), DIB_RGB_COLORS, nullptr, nullptr, 0) == nullptr;
    });
    ExpectAllFail("GetDIBits", NotADc(), [&](HGDIOBJ h) {
        return GetDIBits(dc(h), bitmap_, 0, 4, buffer.data(), info.get(), DIB_RGB_COLORS) == 0;
    });
}

TEST_F(BadHandleTest, ObjectOperationsRefuseDeletedAndWrongKinds) {
    Info info(4, 4, 24);
    std::vector<BYTE> buffer(64);
    // Includes a live brush and a live context, so the kind of the object has to be checked and
    // not just whether it exists.
    const std::vector<HGDIOBJ> notABitmap = {nullptr, deletedBitmap_, brush_.get(), dc_.get(),
                                             reinterpret_cast<HGDIOBJ>(0x4D000008)};
    ExpectAllFail("GetDIBits", notABitmap, [&](HGDIOBJ h) {
        return GetDIBits(dc_, static_cast<HBITMAP>(h), 0, 4, buffer.data(), info.get(),
                         DIB_RGB_COLORS) == 0;
    });
    ExpectAllFail("GetObjectA", notABitmap, [&](HGDIOBJ h) {
        BITMAP record{};
        return GetObjectA(h, sizeof record, &record) == 0;
    });
    // Leaves out the live brush, which could be selected. The live context stays in because it can
    // be neither selected nor removed with DeleteObject; DeleteDC is the call for that.
    const std::vector<HGDIOBJ> notSelectable = {nullptr, deletedBitmap_, deletedBrush_, dc_.get(),
                                                reinterpret_cast<HGDIOBJ>(0x4D000008)};
    ExpectAllFail("SelectObject", notSelectable,
                  [&](HGDIOBJ h) { return SelectObject(dc_, h) == nullptr; });
    ExpectAllFail("DeleteObject", notSelectable, [&](HGDIOBJ h) { return !DeleteObject(h); });
    const RECT r{0, 0, 2, 2};
    // Null is refused too, and the last entry is a small integer instead of a handle.
    const std::vector<HGDIOBJ> notABrush = {nullptr, deletedBrush_, bitmap_.get(), dc_.get(),
                                            reinterpret_cast<HGDIOBJ>(NULL_BRUSH + 2)};
    ExpectAllFail("FillRect", notABrush,
                  [&](HGDIOBJ h) { return !FillRect(dc_, &r, static_cast<HBRUSH>(h)); });
}

TEST_F(BadHandleTest, DescriptionNeedsARecordLargeEnough) {
    BITMAP record{};
    // One byte short is refused outright; the record is not filled in part.
    EXPECT_EQ(GetObjectA(bitmap_, sizeof record - 1, &record), 0);
    EXPECT_EQ(GetObjectA(bitmap_, sizeof record, nullptr), 0);
    EXPECT_EQ(GetObjectA(bitmap_, -1, &record), 0);
    // A larger size is accepted, but the result is the size of the record itself. Writing any more
    // would run past `record`, which is 8 bytes smaller than stated.
    EXPECT_EQ(GetObjectA(bitmap_, sizeof record + 8, &record), static_cast<int>(sizeof record));
}

// A context whose surface is the bitmap someone else holds cannot take it, and the holder keeps
// drawing on it.
TEST_F(BadHandleTest, ABitmapHeldElsewhereStaysWithItsHolder) {
    Dc holder;
    ASSERT_NE(SelectObject(holder, bitmap_), nullptr);
    EXPECT_EQ(SelectObject(dc_, bitmap_), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    const RECT r{0, 0, 1, 1};
    EXPECT_TRUE(FillRect(holder, &r, brush_));
    // The brush's colour at the filled pixel shows that the refused selection did not disturb the
    // holder's surface.
    EXPECT_EQ(GetPixel(holder, 0, 0), RGB(9, 9, 9));
    EXPECT_EQ(GetPixel(dc_, 1, 0), CLR_INVALID) << "dc_ still has its 1 x 1 bitmap";
}

} // namespace
} // namespace standin_test
