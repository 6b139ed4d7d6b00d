// Loading HarfBuzz on first use (see harfbuzz.h).
#include "harfbuzz.h"

#include <dlfcn.h>

#include <memory>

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
    if (!Resolve(library, "hb_ft_face_create_referenced", calls->ftFaceCreateReferenced) ||
        !Resolve(library, "hb_face_reference_table", calls->faceReferenceTable) ||
        !Resolve(library, "hb_face_destroy", calls->faceDestroy) ||
        !Resolve(library, "hb_blob_get_data", calls->blobGetData) ||
        !Resolve(library, "hb_blob_destroy", calls->blobDestroy) ||
        !Resolve(library, "hb_ot_layout_table_find_script", calls->findScript) ||
        !Resolve(library, "hb_ot_layout_language_find_feature", calls->findFeature) ||
        !Resolve(library, "hb_ot_layout_feature_get_lookups", calls->featureGetLookups)) {
        return nullptr;
    }
    return calls;
}

} // namespace

const HarfBuzzCalls* HarfBuzz() {
    static const std::unique_ptr<const HarfBuzzCalls> calls = Load();
    return calls.get();
}

} // namespace standin
