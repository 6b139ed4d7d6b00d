// One record per face, from FreeType for a face it opens (its name records from the file, as the
// platform reads them), so that the choice of a face asks the same questions of every face (the
// record of a face read by hand comes from face_tables.cpp).
#include "face_facts.h"
#include "face_tables.h"

#include "font_stream.h"
#include "sfnt_reader.h"

namespace standin {

FtFace OpenFace(const FtLibrary& library, const FaceFile& file) {
    return OpenFaceByReads(library, file.path, file.index);
}

// Read through FreeType, which draws the face; a face read by hand has its own read
// (ReadFaceByHand), which differs from this one only for a damaged OS/2.
std::uint32_t CodePagesOf(FT_Face face) {
    const TT_OS2* os2 = Os2Of(face);
    if (os2 == nullptr || os2->version < 1) {
        return 0;
    }
    return static_cast<std::uint32_t>(os2->ulCodePageRange1);
}

FT_Fixed RevisionOf(FT_Face face) {
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    return head != nullptr ? head->Font_Revision : 0;
}

FT_UShort SelectionOf(FT_Face face) {
    const TT_OS2* os2 = Os2Of(face);
    return os2 != nullptr ? os2->fsSelection : 0;
}

FaceRead<FaceFacts> OpenFacts(const FtLibrary& library, const FaceFile& file) {
    FaceFacts facts;
    facts.file = file;
    facts.face = OpenFace(library, facts.file);
    const sfnt::FileSource* source = facts.face ? FileBehind(facts.face.get()) : nullptr;
    if (source == nullptr) {
        return Fail(FontFault::NotOpened);
    }
    if (const FaceRead<void> names = ReadNames(*source, facts.file.index, facts); !names) {
        return Fail(names.error());
    }
    // A file that changed since it was opened is refused: its names may not be FreeType's.
    if (!source->Unchanged()) {
        return Fail(FontFault::FileChanged);
    }
    if (const FaceRead<void> usable = Usable(facts.face.get(), facts.records); !usable) {
        return Fail(usable.error());
    }
    if (const FaceRead<void> os2 = Os2FieldsInFile(*source, facts.file.index); !os2) {
        return Fail(os2.error());
    }
    facts.revision = RevisionOf(facts.face.get());
    facts.selection = SelectionOf(facts.face.get());
    facts.codePages = CodePagesOf(facts.face.get());
    return facts;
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
