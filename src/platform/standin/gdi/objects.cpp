// The handle table, device contexts, object selection and deletion, stock objects and brushes.
#include "gdi/internal.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace standin {
namespace {

// Bits per pixel of the screen, the format every memory context is compatible with.
constexpr int kScreenBpp = 32;

// Owns each GDI object through one map, so a handle is only a key and the object dies when its
// entry is erased. The unique_ptr keeps an object at a fixed address while the map grows, which
// lets CreateCompatibleDC hold a raw pointer across further registrations.
struct Table {
    std::unordered_map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
    // Handle values step by 16 from an odd-looking base, so that small integers (stock indices
    // passed by mistake) and real pointers are never valid handles.
    std::uintptr_t next = 0x4D000010;
};

// Built on first call, so code that registers objects early, such as the stock set's initialiser,
// finds the table ready whatever the order of static initialisation.
Table& TheTable() {
    static Table table;
    return table;
}

// Checks the kind tag before the downcast, because static_cast makes no runtime check of its own.
// Unlike Find, it sets ERROR_INVALID_HANDLE on a miss, so its callers can simply return their
// failure value.
template <class T> T* LookupKind(HGDIOBJ h, Kind kind) {
    GdiObject* object = Find(h);
    if (object == nullptr || object->kind != kind) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(object);
}

// Makes the bitmap a new context starts with. Being 1 bpp, it passes SelectObject's format test,
// so a caller can put it back after drawing on another bitmap.
std::unique_ptr<Bitmap> MakeMonochrome1x1() {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->bpp = 1;
    bitmap->stride = 2; // device-dependent rows are padded to 2 bytes
    bitmap->topDown = true;
    bitmap->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // One row of stride 2 makes two bytes; zero bits pick palette entry 0, so the pixel starts
    // black.
    bitmap->bits.assign(2, 0);
    return bitmap;
}

// Brush handles are indexed directly by the stock constants, WHITE_BRUSH (0) to NULL_BRUSH (5),
// hence the size of NULL_BRUSH + 1.
struct Stock {
    std::array<HGDIOBJ, NULL_BRUSH + 1> brushes{};
    HGDIOBJ font = nullptr;
};

// Registers the stock objects once, on first use, and hands out the same handles from then on.
// They take ordinary handle values from the table; only their stock flag sets them apart, and
// DeleteObject relies on it to leave them in place.
Stock& TheStock() {
    static Stock stock = [] {
        Stock s;
        // The order must follow the stock indices: white, light grey, grey, dark grey, black, then
        // an entry for NULL_BRUSH, whose hollow flag is what distinguishes it from black.
        const COLORREF colours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(0, 0, 0)};
        for (int i = 0; i <= NULL_BRUSH; ++i) {
            auto brush = std::make_unique<Brush>();
            brush->stock = true;
            brush->color = colours[i];
            brush->hollow = i == NULL_BRUSH;
            s.brushes[static_cast<std::size_t>(i)] = Register(std::move(brush));
        }
        auto font = std::make_unique<Font>();
        font->stock = true; // face "" and height 0: the substitute for an empty name, default size
        s.font = Register(std::move(font));
        return s;
    }();
    return stock;
}

// Puts `incoming` in `slot`, keeping selection counts right; returns what was there.
template <class H> HGDIOBJ Swap(H& slot, HGDIOBJ incoming) {
    HGDIOBJ previous = slot;
    // Reselecting the same object must leave its count alone, as the slot still holds it exactly
    // once.
    if (previous == incoming) {
        return previous;
    }
    // A null or unknown previous handle has no count to lower, so an empty slot can be filled the
    // same way.
    if (GdiObject* old = Find(previous)) {
        --old->selections;
    }
    // The result of Find is used unchecked: callers must pass a live handle of the kind the slot
    // holds.
    ++Find(incoming)->selections;
    slot = static_cast<H>(incoming);
    return previous;
}

} // namespace

// Takes ownership and returns the new handle. Values only go up and are not reused after deletion,
// so a stale handle fails its lookup instead of naming a newer object: the first object gets
// 0x4D000010, the second 0x4D000020.
HGDIOBJ Register(std::unique_ptr<GdiObject> object) {
    Table& table = TheTable();
    const std::uintptr_t value = table.next;
    table.next += 16;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

// Looks up any kind of object and leaves the last error untouched; callers that report a failure
// set the error themselves or go through Lookup.
GdiObject* Find(HGDIOBJ h) {
    if (h == nullptr) {
        return nullptr;
    }
    Table& table = TheTable();
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == table.objects.end() ? nullptr : it->second.get();
}

// Destroys the object at once, so pointers obtained from Find or Lookup dangle afterwards. It
// checks neither selections nor the stock flag, which is left to the callers; an unknown handle is
// ignored.
void Unregister(HGDIOBJ h) {
    TheTable().objects.erase(reinterpret_cast<std::uintptr_t>(h));
}

template <> DC* Lookup<DC>(HGDIOBJ h) {
    return LookupKind<DC>(h, Kind::DC);
}
template <> Bitmap* Lookup<Bitmap>(HGDIOBJ h) {
    return LookupKind<Bitmap>(h, Kind::Bitmap);
}
template <> Font* Lookup<Font>(HGDIOBJ h) {
    return LookupKind<Font>(h, Kind::Font);
}
template <> Brush* Lookup<Brush>(HGDIOBJ h) {
    return LookupKind<Brush>(h, Kind::Brush);
}

HFONT DefaultFont() {
    return static_cast<HFONT>(TheStock().font);
}

} // namespace standin

using namespace standin;

extern "C" {

HDC CreateCompatibleDC(HDC hdc) {
    return Guarded<HDC>(HDC{}, [&]() -> HDC {
        if (Faulted("CreateCompatibleDC")) {
            return nullptr;
        }
        // The source context is only validated. Nothing is copied from it, and null is accepted.
        if (hdc != nullptr && Lookup<DC>(hdc) == nullptr) {
            return nullptr;
        }
        auto dc = std::make_unique<DC>();
        // The raw pointer stays usable after the move, since the table now owns the same object.
        DC* raw = dc.get();
        HDC handle = static_cast<HDC>(Register(std::move(dc)));
        // The context is registered before its bitmap because the bitmap's selectedInto needs the
        // finished handle.
        raw->defaultBitmap = static_cast<HBITMAP>(Register(MakeMonochrome1x1()));
        // Swap only keeps the count, here raising it from 0 to 1; the owning context has to be
        // recorded separately, or another context could select this bitmap too.
        Swap(raw->bitmap, raw->defaultBitmap);
        Lookup<Bitmap>(raw->defaultBitmap)->selectedInto = handle;
        Swap(raw->font, DefaultFont());
        Swap(raw->brush, TheStock().brushes[WHITE_BRUSH]);
        return handle;
    });
}

BOOL DeleteDC(HDC hdc) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("DeleteDC")) {
            return FALSE;
        }
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return FALSE;
        }
        // Release whatever is still selected; the objects stay with their owners.
        if (Bitmap* bitmap = Lookup<Bitmap>(dc->bitmap)) {
            // The count and selectedInto are cleared together: DeleteObject tests the first and
            // SelectObject the second, so a leftover in either would keep the bitmap busy after
            // its context is gone.
            --bitmap->selections;
            bitmap->selectedInto = nullptr;
        }
        for (HGDIOBJ h : {static_cast<HGDIOBJ>(dc->font), static_cast<HGDIOBJ>(dc->brush)}) {
            if (GdiObject* object = Find(h)) {
                --object->selections;
            }
        }
        // Copied out first, because Unregister destroys the context that dc points to.
        const HBITMAP defaultBitmap = dc->defaultBitmap;
        Unregister(hdc);
        // The context's own bitmap goes with it, unless the caller has selected it into another
        // context meanwhile: then it stays, as an ordinary bitmap the caller may delete once it is
        // released, so that the other context never holds a dangling handle.
        const GdiObject* own = Find(defaultBitmap);
        // This context's own selection was already released above, so a count left here belongs to
        // another context. If the default bitmap was still selected, 1 has dropped to 0 and it is
        // erased. If the caller has already deleted it, erasing again does nothing.
        if (own == nullptr || own->selections == 0) {
            Unregister(defaultBitmap);
        }
        return TRUE;
    });
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return Guarded<COLORREF>(COLORREF{CLR_INVALID}, [&]() -> COLORREF {
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return CLR_INVALID;
        }
        const COLORREF previous = dc->textColor;
        // Dropping the top byte keeps a colour set here from ever equalling CLR_INVALID
        // (0xFFFFFFFF), the failure result.
        dc->textColor = color & 0x00FFFFFF;
        return previous;
    });
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return Guarded<COLORREF>(COLORREF{CLR_INVALID}, [&]() -> COLORREF {
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return CLR_INVALID;
        }
        const COLORREF previous = dc->bkColor;
        dc->bkColor = color & 0x00FFFFFF;
        return previous;
    });
}

int SetBkMode(HDC hdc, int mode) {
    return Guarded<int>(0, [&]() -> int {
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return 0;
        }
        // Only the two defined modes are stored, so the 0 returned on failure cannot be mistaken
        // for a previous mode set here.
        if (mode != OPAQUE && mode != TRANSPARENT) {
            SetError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const int previous = dc->bkMode;
        dc->bkMode = mode;
        return previous;
    });
}

UINT SetTextAlign(HDC hdc, UINT align) {
    return Guarded<UINT>(UINT{GDI_ERROR}, [&]() -> UINT {
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return GDI_ERROR;
        }
        const UINT previous = dc->textAlign;
        // Flags are stored unchecked; TextOutW interprets them when it draws.
        dc->textAlign = align;
        return previous;
    });
}

// Replaces the selected object of the same kind and returns the old handle, which the caller can
// select again later to restore it. Fonts and brushes may be in several contexts at once and are
// merely counted, while a bitmap belongs to one context at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    return Guarded<HGDIOBJ>(HGDIOBJ{}, [&]() -> HGDIOBJ {
        if (Faulted("SelectObject")) {
            return nullptr;
        }
        DC* dc = Lookup<DC>(hdc);
        if (dc == nullptr) {
            return nullptr;
        }
        GdiObject* object = Find(h);
        if (object == nullptr) {
            SetError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        switch (object->kind) {
        case Kind::Bitmap: {
            auto* bitmap = static_cast<Bitmap*>(object);
            // Selecting a bitmap again into the context that already holds it is allowed and
            // changes nothing.
            if (bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc) {
                SetError(ERROR_BUSY);
                return nullptr;
            }
            // A memory context has the screen's format (32 bpp): it takes a device-dependent bitmap
            // only in that format or monochrome. Sections of every depth are fine.
            if (!bitmap->section && bitmap->bpp != 1 && bitmap->bpp != kScreenBpp) {
                SetError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // Must run before Swap, which overwrites dc->bitmap and with it the way to the old
            // bitmap. Without this step the old one would stay busy for every other context.
            if (Bitmap* old = Lookup<Bitmap>(dc->bitmap); old != nullptr && old != bitmap) {
                old->selectedInto = nullptr;
            }
            bitmap->selectedInto = hdc;
            return Swap(dc->bitmap, h);
        }
        case Kind::Font:
            return Swap(dc->font, h);
        case Kind::Brush:
            return Swap(dc->brush, h);
        case Kind::DC:
            break;
        }
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    });
}

BOOL DeleteObject(HGDIOBJ ho) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("DeleteObject")) {
            return FALSE;
        }
        GdiObject* object = Find(ho);
        // Contexts are refused here because DeleteDC must also release their selections and their
        // default bitmap.
        if (object == nullptr || object->kind == Kind::DC) {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Reports success but keeps the object, since the stock handles are shared by all callers.
        if (object->stock) {
            return TRUE;
        }
        // Refusing a selected object keeps the handles stored in contexts valid; the caller has to
        // select something else first.
        if (object->selections > 0) {
            SetError(ERROR_BUSY);
            return FALSE;
        }
        Unregister(ho);
        return TRUE;
    });
}

HGDIOBJ GetStockObject(int i) {
    return Guarded<HGDIOBJ>(HGDIOBJ{}, [&]() -> HGDIOBJ {
        // The bounds check also protects the array index below; stock indices beyond the brushes
        // are rejected.
        if (i < WHITE_BRUSH || i > NULL_BRUSH) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return TheStock().brushes[static_cast<std::size_t>(i)];
    });
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return Guarded<HBRUSH>(HBRUSH{}, [&]() -> HBRUSH {
        if (Faulted("CreateSolidBrush")) {
            return nullptr;
        }
        auto brush = std::make_unique<Brush>();
        brush->color = color & 0x00FFFFFF;
        return static_cast<HBRUSH>(Register(std::move(brush)));
    });
}

int GetObjectA(HANDLE h, int c, LPVOID pv) {
    return Guarded<int>(0, [&]() -> int {
        if (Faulted("GetObjectA")) {
            return 0;
        }
        GdiObject* object = Find(h);
        if (object == nullptr || object->kind != Kind::Bitmap) {
            SetError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // A buffer larger than BITMAP is accepted, but only sizeof(BITMAP) bytes are written and
        // returned as the count.
        if (pv == nullptr || c < static_cast<int>(sizeof(BITMAP))) {
            SetError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const auto* bitmap = static_cast<const Bitmap*>(object);
        BITMAP record{};
        record.bmType = 0;
        record.bmWidth = bitmap->width;
        record.bmHeight = bitmap->height;
        record.bmWidthBytes = bitmap->stride;
        record.bmPlanes = 1;
        record.bmBitsPixel = static_cast<WORD>(bitmap->bpp);
        // Only sections expose their pixels. The pointer leads into the bitmap's own storage, so
        // it is valid no longer than the bitmap itself.
        record.bmBits = bitmap->section ? const_cast<BYTE*>(bitmap->bits.data()) : nullptr;
        std::memcpy(pv, &record, sizeof record);
        return static_cast<int>(sizeof record);
    });
}

} // extern "C"
