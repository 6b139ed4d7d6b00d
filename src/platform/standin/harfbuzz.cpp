// Loading HarfBuzz on first use (see harfbuzz.h).
#include "harfbuzz.h"

#include <dlfcn.h>

#include <memory>

namespace standin {
namespace {

// HarfBuzz's run-time name; its soname has been libharfbuzz.so.0 in every release.
constexpr char kLibrary[] = "libharfbuzz.so.0";

// F is deduced from the field passed as out, so the untyped address from dlsym is cast to exactly
// the signature HarfBuzz's own headers declare. The field is written even when the lookup fails,
// and a null address counts as failure.
template <class F> bool Resolve(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(library, name));
    return out != nullptr;
}

// All or nothing: the result is either a table with each listed function resolved or null, so a
// caller needs one null check on the table and none on its fields.
std::unique_ptr<const HarfBuzzCalls> Load() {
    // Never closed: objects made by the library may be destroyed at exit, in any order.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    // make_unique value-initialises the table, so a field that is not resolved below stays null.
    auto calls = std::make_unique<HarfBuzzCalls>();
    // The chain stops at the first name not found. A field added to HarfBuzzCalls needs its own
    // Resolve line here; without one the load still succeeds and the field is null when called.
    if (!Resolve(library, "hb_ft_face_create_referenced", calls->ftFaceCreateReferenced) ||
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
        // The partly filled table is freed on this return, while the library stays loaded.
        return nullptr;
    }
    return calls;
}

} // namespace

const HarfBuzzCalls* HarfBuzz() {
    // The initialiser runs once, on the first call, and its result is kept even when null: after a
    // failed load, later calls return null without trying dlopen again.
    static const std::unique_ptr<const HarfBuzzCalls> calls = Load();
    // The static keeps ownership, so callers borrow the pointer and must not delete it.
    return calls.get();
}

} // namespace standin
