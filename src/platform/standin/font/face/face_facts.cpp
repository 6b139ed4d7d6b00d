// One record per face, read from its file through the bounded reader: for a face FreeType opens,
// its name records as the platform reads them and head and OS/2 as FreeType reads them; for a
// face read by hand, the same within the tables' directory lengths. So the choice of a face asks
// the same questions of every face.
#include "font/face/face_facts.h"
#include "font/face/face_tables.h"

#include "font/raster/font_stream.h"
#include "sfnt/sfnt_reader.h"

namespace standin {

FtFace OpenFace(const FtLibrary& library, const FaceFile& file) {
    return OpenFaceByReads(library, file.path, file.index);
}

FaceRead<FaceFacts> OpenFacts(const FtLibrary& library, const FaceFile& file) {
    FaceFacts facts;
    facts.file = file;
    facts.face = OpenFace(library, facts.file);
    const sfnt::FileSource* source = facts.face ? FileBehind(facts.face.get()) : nullptr;
    if (source == nullptr) {
        return Fail(FontFault::NotOpened);
    }
    // Buffered while the facts are read (they are read a few bytes at a time).
    struct Buffering {
        const sfnt::FileSource& file;
        explicit Buffering(const sfnt::FileSource& f) : file(f) { file.Buffered(true); }
        ~Buffering() { file.Buffered(false); }
        Buffering(const Buffering&) = delete;
        Buffering& operator=(const Buffering&) = delete;
    } buffering(*source);
    // The directory is read once: every fact below comes from the same reading of it.
    FaceRead<FaceTables> tables = TablesOf(*source, facts.file.index);
    if (!tables) {
        return Fail(tables.error());
    }
    facts.tables = std::move(*tables);
    FaceRead<std::vector<sfnt::NameRecord>> names = ReadNames(facts.tables);
    if (!names) {
        return Fail(names.error());
    }
    facts.records = std::move(*names);
    // The OS/2 table as FreeType reads it, which the platform follows for a face FreeType opens;
    // read before the file is checked, so that it is the version FreeType opened.
    const FaceRead<StyleFacts> style = ReadStyleFacts(facts.tables, Os2Reading::AsFreeTypeOpens);
    // A file that changed since it was opened is refused: its names may not be FreeType's.
    if (!source->Unchanged()) {
        return Fail(FontFault::FileChanged);
    }
    if (const FaceRead<void> usable = Usable(facts.tables, facts.records); !usable) {
        return Fail(usable.error());
    }
    if (const FaceRead<void> os2 = Os2FieldsInFile(facts.tables); !os2) {
        return Fail(os2.error());
    }
    if (!style) {
        return Fail(style.error());
    }
    facts.revision = style->revision;
    facts.selection = style->selection;
    facts.codePages = style->codePages;
    facts.faceMetrics = style->faceMetrics;
    return facts;
}

FaceRead<FaceFacts> ReadFaceByHand(const sfnt::Source& source, std::uint32_t start,
                                   const FaceFile& file) {
    const FaceRead<FaceTables> tables = ListedByHand(source, start);
    if (!tables) {
        return Fail(tables.error());
    }
    // Code pages only within the table's directory length: the two readings of the OS/2 table
    // differ only for one whose directory length is short of its fields.
    const FaceRead<StyleFacts> style = ReadStyleFacts(*tables, Os2Reading::WithinDirectoryLength);
    if (!style) {
        return Fail(style.error());
    }
    FaceRead<std::vector<sfnt::NameRecord>> names = ReadNames(*tables);
    if (!names) {
        return Fail(names.error());
    }
    FaceFacts out;
    out.file = file;
    out.readByHand = true;
    out.revision = style->revision;
    out.selection = style->selection;
    out.codePages = style->codePages;
    out.records = std::move(*names);
    return out;
}

FaceFacts CopyWithoutNames(const FaceFacts& byHand) {
    FaceFacts copy;
    copy.file = byHand.file;
    copy.readByHand = byHand.readByHand;
    copy.revision = byHand.revision;
    copy.selection = byHand.selection;
    copy.codePages = byHand.codePages;
    return copy;
}

const std::vector<sfnt::NameRecord>& NamesOf(FaceFacts& facts) {
    return facts.records;
}

} // namespace standin
