#include "font/raster/font_stream.h"

#include "sfnt/sfnt_reader.h"

#include <limits>
#include <memory>

namespace standin {
namespace {

// The stream FreeType reads and the file behind it; FreeType calls CloseStream when the face is
// done, or when opening it failed, and the owner goes then.
struct StreamOwner {
    FT_StreamRec stream{};
    std::unique_ptr<sfnt::FileSource> file;
};

unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
    const auto* owner = static_cast<const StreamOwner*>(stream->descriptor.pointer);
    if (count == 0) {
        return offset <= stream->size ? 0 : 1; // a seek: 0 when it lands inside the file
    }
    return owner->file->ReadAt(offset, buffer, count);
}

void CloseStream(FT_Stream stream) {
    delete static_cast<StreamOwner*>(stream->descriptor.pointer);
}

} // namespace

FtFace OpenFaceByReads(const FtLibrary& library, const std::string& path, long index) {
    if (!library) {
        return FtFace{};
    }
    std::unique_ptr<sfnt::FileSource> file = sfnt::FileSource::Open(path);
    if (!file || file->Size() > std::numeric_limits<unsigned long>::max()) {
        return FtFace{};
    }
    auto* owner = new StreamOwner;
    owner->stream.size = static_cast<unsigned long>(file->Size());
    owner->stream.descriptor.pointer = owner;
    owner->stream.read = ReadStream;
    owner->stream.close = CloseStream;
    owner->file = std::move(file);
    owner->file->Buffered(true); // while FreeType reads the face's tables
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &owner->stream;
    FT_Face face = nullptr;
    // From here FreeType owns `owner`: it closes the stream on failure as on FT_Done_Face.
    if (FT_Open_Face(library.get(), &args, index, &face) != 0) {
        return FtFace{};
    }
    FileBehind(face)->Buffered(false);
    return FtFace{face};
}

const sfnt::FileSource* FileBehind(FT_Face face) {
    if (face == nullptr || face->stream == nullptr || face->stream->read != ReadStream) {
        return nullptr;
    }
    return static_cast<const StreamOwner*>(face->stream->descriptor.pointer)->file.get();
}

} // namespace standin
