// HarfBuzz, loaded when first needed. Two rules ask it anything: a character drawn alone in the
// horizontal form goes through some of the font's features (font_shaping.cpp), and the vertical
// form of a font with a GSUB table looks up which lookups its 'vrt2' or 'vert' feature holds
// (font_vertical.cpp). So the library is not linked into the program: a run that never draws
// such a character or realises such a font does not pay, at every start, for loading HarfBuzz and
// the libraries it depends on (GLib, PCRE2, Graphite2) and resolving their symbols.
#pragma once

#include <hb-ot.h>
#include <hb.h>

#include <memory>

namespace standin {
namespace sfnt {
struct FaceTables;
}

// The HarfBuzz functions the stand-in calls, resolved from the loaded library.
struct HarfBuzzCalls {
    decltype(&hb_face_create_for_tables) faceCreateForTables;
    decltype(&hb_face_set_upem) faceSetUpem;
    decltype(&hb_blob_create) blobCreate;
    decltype(&hb_face_reference_table) faceReferenceTable;
    decltype(&hb_face_destroy) faceDestroy;
    decltype(&hb_blob_get_data) blobGetData;
    decltype(&hb_blob_destroy) blobDestroy;
    decltype(&hb_ot_layout_table_find_script) findScript;
    decltype(&hb_ot_layout_language_find_feature) findFeature;
    decltype(&hb_ot_layout_feature_get_lookups) featureGetLookups;
    decltype(&hb_font_create) fontCreate;
    decltype(&hb_font_destroy) fontDestroy;
    decltype(&hb_buffer_create) bufferCreate;
    decltype(&hb_buffer_destroy) bufferDestroy;
    decltype(&hb_buffer_add_utf32) bufferAddUtf32;
    decltype(&hb_buffer_set_script) bufferSetScript;
    decltype(&hb_buffer_set_direction) bufferSetDirection;
    decltype(&hb_buffer_set_flags) bufferSetFlags;
    decltype(&hb_buffer_set_cluster_level) bufferSetClusterLevel;
    decltype(&hb_buffer_get_glyph_infos) bufferGetGlyphInfos;
    decltype(&hb_buffer_get_glyph_positions) bufferGetGlyphPositions;
    decltype(&hb_shape) shape;
    decltype(&hb_unicode_funcs_get_default) unicodeFuncsGetDefault;
    decltype(&hb_unicode_script) unicodeScript;
    decltype(&hb_script_get_horizontal_direction) scriptHorizontalDirection;
    decltype(&hb_ot_tags_from_script_and_language) tagsFromScript;
    decltype(&hb_script_from_string) scriptFromString;
    decltype(&hb_language_from_string) languageFromString;
    decltype(&hb_buffer_set_language) bufferSetLanguage;
    decltype(&hb_buffer_set_unicode_funcs) bufferSetUnicodeFuncs;
    decltype(&hb_unicode_funcs_create) unicodeFuncsCreate;
    decltype(&hb_unicode_funcs_set_compose_func) unicodeFuncsSetCompose;
    decltype(&hb_unicode_funcs_set_decompose_func) unicodeFuncsSetDecompose;
    decltype(&hb_unicode_decompose) unicodeDecompose;
};

// The calls, loading HarfBuzz on the first request; null when the library or one of its
// functions cannot be found. The library and the table stay for the rest of the process, static
// destructors included.
const HarfBuzzCalls* HarfBuzz();

// Owners of HarfBuzz objects, which exist only once HarfBuzz is loaded.
struct HbBlobDeleter {
    void operator()(hb_blob_t* blob) const { HarfBuzz()->blobDestroy(blob); }
};
struct HbFaceDeleter {
    void operator()(hb_face_t* face) const { HarfBuzz()->faceDestroy(face); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* font) const { HarfBuzz()->fontDestroy(font); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* buffer) const { HarfBuzz()->bufferDestroy(buffer); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// The HarfBuzz face held in `face`, made on first use over a face's tables as the bounded reader
// reads them (ReadableTable), with `upem` units per em as FreeType reads head's, so that HarfBuzz
// reads no byte of the file another way; null when HarfBuzz is not loaded. `tables` and its file
// must outlive the face.
hb_face_t* FaceOver(HbFace& face, const sfnt::FaceTables& tables, unsigned upem);
// After HarfBuzz was asked about `face`: when a table it read could not be read for want of
// memory (HarfBuzz took it as empty), drops the face, so that no answer built on the missing
// table is kept, and throws std::bad_alloc; else nothing.
void ThrowIfStarved(HbFace& face);

} // namespace standin
