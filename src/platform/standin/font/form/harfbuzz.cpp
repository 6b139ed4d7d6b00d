// Loading HarfBuzz on first use (see harfbuzz.h).
#include "font/form/harfbuzz.h"

#include "font/face/face_tables.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace standin {
namespace {

// HarfBuzz's run-time name; its soname has been libharfbuzz.so.0 in every release.
constexpr char kLibrary[] = "libharfbuzz.so.0";

template <class F> bool Resolve(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

std::unique_ptr<const HarfBuzzCalls> Load() {
    // Never closed: objects made by the library may be destroyed at exit, in any order.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto calls = std::make_unique<HarfBuzzCalls>();
    if (!Resolve(library, "hb_face_create_for_tables", calls->faceCreateForTables) ||
        !Resolve(library, "hb_face_set_upem", calls->faceSetUpem) ||
        !Resolve(library, "hb_blob_create", calls->blobCreate) ||
        !Resolve(library, "hb_face_reference_table", calls->faceReferenceTable) ||
        !Resolve(library, "hb_face_destroy", calls->faceDestroy) ||
        !Resolve(library, "hb_blob_get_data", calls->blobGetData) ||
        !Resolve(library, "hb_blob_destroy", calls->blobDestroy) ||
        !Resolve(library, "hb_ot_layout_table_find_script", calls->findScript) ||
        !Resolve(library, "hb_ot_layout_language_find_feature", calls->findFeature) ||
        !Resolve(library, "hb_ot_layout_feature_get_lookups", calls->featureGetLookups) ||
        !Resolve(library, "hb_font_create", calls->fontCreate) ||
        !Resolve(library, "hb_font_destroy", calls->fontDestroy) ||
        !Resolve(library, "hb_buffer_create", calls->bufferCreate) ||
        !Resolve(library, "hb_buffer_destroy", calls->bufferDestroy) ||
        !Resolve(library, "hb_buffer_add_utf32", calls->bufferAddUtf32) ||
        !Resolve(library, "hb_buffer_set_script", calls->bufferSetScript) ||
        !Resolve(library, "hb_buffer_set_direction", calls->bufferSetDirection) ||
        !Resolve(library, "hb_buffer_set_flags", calls->bufferSetFlags) ||
        !Resolve(library, "hb_buffer_set_cluster_level", calls->bufferSetClusterLevel) ||
        !Resolve(library, "hb_buffer_get_glyph_infos", calls->bufferGetGlyphInfos) ||
        !Resolve(library, "hb_buffer_get_glyph_positions", calls->bufferGetGlyphPositions) ||
        !Resolve(library, "hb_shape", calls->shape) ||
        !Resolve(library, "hb_unicode_funcs_get_default", calls->unicodeFuncsGetDefault) ||
        !Resolve(library, "hb_unicode_script", calls->unicodeScript) ||
        !Resolve(library, "hb_script_get_horizontal_direction", calls->scriptHorizontalDirection) ||
        !Resolve(library, "hb_ot_tags_from_script_and_language", calls->tagsFromScript) ||
        !Resolve(library, "hb_script_from_string", calls->scriptFromString) ||
        !Resolve(library, "hb_language_from_string", calls->languageFromString) ||
        !Resolve(library, "hb_buffer_set_language", calls->bufferSetLanguage) ||
        !Resolve(library, "hb_buffer_set_unicode_funcs", calls->bufferSetUnicodeFuncs) ||
        !Resolve(library, "hb_unicode_funcs_create", calls->unicodeFuncsCreate) ||
        !Resolve(library, "hb_unicode_funcs_set_compose_func", calls->unicodeFuncsSetCompose) ||
        !Resolve(library, "hb_unicode_funcs_set_decompose_func", calls->unicodeFuncsSetDecompose) ||
        !Resolve(library, "hb_unicode_decompose", calls->unicodeDecompose)) {
        return nullptr;
    }
    return calls;
}

// A table for HarfBuzz, as ReadableTable reads it, handed over in the buffer it was read into;
// null when the face has none (HarfBuzz then takes it as empty). Tag 0, the whole file, is never
// asked of a face made over its tables. A table longer than the reader's cap on one read
// (sfnt::kMaxRead, 16 MiB) is given as its first 16 MiB: the largest HarfBuzz asks of the
// installed faces is 262,134 bytes (NotoSansCJK's hmtx), and a crafted table may claim gigabytes
// of a sparse file.
// Set when a table could not be read for want of memory: HarfBuzz then took it as empty, and
// what it answered must not be kept (ThrowIfStarved).
thread_local bool tableStarved = false;

// HarfBuzz calls this from its C code, which no exception may cross: memory refused while the
// table is read gives no table, and the caller learns of it through ThrowIfStarved.
hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* tables) noexcept {
    const HarfBuzzCalls* hb = HarfBuzz();
    if (hb == nullptr) {
        return nullptr;
    }
    try {
        FaceRead<std::vector<std::uint8_t>> bytes =
            ReadableTable(*static_cast<const FaceTables*>(tables), tag);
        if (!bytes) {
            return nullptr;
        }
        auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(*bytes));
        const auto* data = reinterpret_cast<const char*>(owned->data());
        const auto size = static_cast<unsigned>(owned->size());
        return hb->blobCreate(
            data, size, HB_MEMORY_MODE_READONLY, owned.release(),
            [](void* buffer) { delete static_cast<std::vector<std::uint8_t>*>(buffer); });
    } catch (...) {
        tableStarved = true;
        return nullptr;
    }
}

void DestroyTables(void* tables) {
    delete static_cast<FaceTables*>(tables);
}

} // namespace

// The table is never destroyed, as the library is never closed: HarfBuzz's objects held by static
// objects (a font still selected or not deleted when main returns) are released at exit after
// every static made before HarfBuzz was first loaded, and their deleters ask for the table then.
const HarfBuzzCalls* HarfBuzz() {
    static const HarfBuzzCalls* const calls = Load().release();
    return calls;
}

void ThrowIfStarved(HbFace& face) {
    if (tableStarved) {
        tableStarved = false;
        face.reset();
        throw std::bad_alloc();
    }
}

hb_face_t* FaceOver(HbFace& face, const sfnt::FaceTables& tables, unsigned upem) {
    const HarfBuzzCalls* hb = HarfBuzz();
    if (!face && hb != nullptr) {
        face.reset(hb->faceCreateForTables(ReferenceTable, new FaceTables(tables), DestroyTables));
        hb->faceSetUpem(face.get(), upem);
    }
    return face.get();
}

} // namespace standin
