// One record per face, from FreeType for a face it opens, so that the choice of a face asks the
// same questions of every face (the record of a face read by hand comes from face_tables.cpp).
#include "font_parts.h"

namespace standin {
namespace {

// The face's name records, as FreeType reads them.
std::vector<FT_SfntName> RecordsOf(FT_Face face) {
    std::vector<FT_SfntName> records;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record{};
        if (FT_Get_Sfnt_Name(face, i, &record) == 0 && record.string != nullptr) {
            records.push_back(record);
        }
    }
    return records;
}

} // namespace

FtFace OpenFace(const FtLibrary& library, const FaceFile& file) {
    FT_Face face = nullptr;
    if (!library || FT_New_Face(library.get(), file.path.c_str(), file.index, &face) != 0) {
        return FtFace{};
    }
    return FtFace{face};
}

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

FaceFacts OpenFacts(const FtLibrary& library, const FaceFile& file) {
    FaceFacts facts;
    facts.file = file;
    facts.face = OpenFace(library, facts.file);
    if (facts.face && !Usable(facts.face.get())) {
        facts.face.reset();
    }
    if (facts.face) {
        facts.revision = RevisionOf(facts.face.get());
        facts.selection = SelectionOf(facts.face.get());
        facts.codePages = CodePagesOf(facts.face.get());
    }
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

const std::vector<FT_SfntName>& NamesOf(FaceFacts& facts) {
    if (!facts.recordsRead && facts.face) {
        facts.records = RecordsOf(facts.face.get());
        facts.recordsRead = true;
    }
    return facts.records;
}

} // namespace standin
