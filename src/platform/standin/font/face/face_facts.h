// One record of facts per face, whether FreeType opened it or it was read by hand
// (face_facts.cpp), and what passes between the parts of font realisation: a face of a file, a
// value or the reason there is none.
#pragma once

#include "font/face/face_tables.h"
#include "font/font_debug.h"
#include "font/raster/freetype.h"
#include "sfnt/sfnt_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// A face of a font file: the file and the face's index in it (0 unless a collection).
struct FaceFile {
    std::string path;
    int index = 0;
};

// What the choice of a face and its sizing need to know of it, read from the file through the
// bounded reader for either kind of face: one FreeType opens (`face` open and usable, its tables
// read as FreeType reads them) or one read by hand (`readByHand`: FreeType cannot open the face,
// but the platform lists it and draws nothing with it). Neither set: the face cannot be used.
struct FaceFacts {
    FaceFile file;
    FtFace face;
    sfnt::FaceTables tables; // of a face FreeType opens: the file it reads and the directory
    bool readByHand = false;
    std::int32_t revision = 0;   // head.fontRevision, 16.16
    std::uint16_t selection = 0; // OS/2 fsSelection
    std::uint32_t codePages = 0; // OS/2 ulCodePageRange1 (0 before OS/2 version 1)
    FaceMetrics faceMetrics;     // of a face FreeType opens

    // Name records as the platform reads them (ReadNames).
    std::vector<sfnt::NameRecord> records;
};

// The face opened by FreeType, reading the file through positioned reads; null when it cannot be
// opened.
FtFace OpenFace(const FtLibrary& library, const FaceFile& file);
// The facts of a face opened through FreeType (`face` set), or why it cannot be opened or is not
// usable (see Usable).
FaceRead<FaceFacts> OpenFacts(const FtLibrary& library, const FaceFile& file);
// The face `file` names, starting at `start` of its bytes, read by hand when the platform would
// list it (ListedByHand), with its revision, style bits, code pages and names; the reason when it
// would not.
FaceRead<FaceFacts> ReadFaceByHand(const sfnt::Source& source, std::uint32_t start,
                                   const FaceFile& file);
// The facts of a face read by hand, without its name records.
FaceFacts CopyWithoutNames(const FaceFacts& byHand);
// The face's name records (empty for a face neither opened nor read).
const std::vector<sfnt::NameRecord>& NamesOf(FaceFacts& facts);

} // namespace standin
