// FreeType's part of a realised font: the library, the face sized, its glyphs indexed, their
// advances, and glyphs loaded and rendered (font_stream.cpp gives FreeType the file's bytes).
// Every other part of the font path asks these calls, never FreeType itself. The cases that hold
// each rule are listed in docs/rendering-rules.md.
#include "font/raster/font_scaler.h"
#include "font/raster/grey_tone.h"

#include FT_ADVANCES_H
#include FT_GASP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace standin {

static_assert(std::is_same_v<GlyphId, FT_UInt> && std::is_same_v<long, FT_Fixed>);

FtLibrary TheFreeType() {
    static FtLibrary library = [] {
        FT_Library raw = nullptr;
        if (FT_Init_FreeType(&raw) != 0) {
            return FtLibrary{};
        }
        return FtLibrary{raw, FtLibraryDeleter{}};
    }();
    return library;
}

long UnitScale(long long ppem, long long upem) {
    return FT_DivFix(static_cast<FT_Long>(ppem), static_cast<FT_Long>(upem));
}

// Rule: metrics are font units through the 16.16 scale, so a metric at a half pixel rounds as
// the scale was rounded.
int ScaledBy(long long units, long scale) {
    return static_cast<int>(FT_MulFix(static_cast<FT_Long>(units), scale));
}

bool Scalable(const ScaledFace& font) {
    return font.face && FT_IS_SCALABLE(font.face.get());
}

bool SizeFace(ScaledFace& font, int ppem) {
    return font.face && FT_Set_Pixel_Sizes(font.face.get(), static_cast<FT_UInt>(ppem),
                                           static_cast<FT_UInt>(ppem)) == 0;
}

GlyphId GlyphIndex(const ScaledFace& font, char32_t codePoint) {
    return FT_Get_Char_Index(font.face.get(), codePoint);
}

unsigned GlyphCount(const ScaledFace& font) {
    return static_cast<unsigned>(std::max<FT_Long>(font.face->num_glyphs, 0));
}

namespace {

// How a glyph is loaded and rendered at the font's size. NONANTIALIASED_QUALITY takes the grey
// away whatever the gasp table says. Hinting is FreeType's default for the target: the font's own
// instructions, or the autohinter for a font without any.
// Rule: the gasp table's grey flag at the ppem decides grey or black and white (grey without a
// table); its grid-fitting flag is not looked at, glyphs are always hinted.
// Rule: an embedded bitmap strike at the size is drawn for upright black-and-white glyphs only;
// grey and turned glyphs come from the outline.
struct Rendering {
    FT_Int32 load = 0;
    FT_Render_Mode mode = FT_RENDER_MODE_NORMAL;
};

Rendering RenderingFor(const ScaledFace& font) {
    bool grey = !font.mono;
    if (font.gasp) {
        grey = grey && (*font.gasp & FT_GASP_DO_GRAY) != 0;
    }
    Rendering rendering;
    rendering.load = grey ? FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP : FT_LOAD_TARGET_MONO;
    rendering.mode = grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    return rendering;
}

// True for the errors of FreeType's TrueType bytecode interpreter, from an invalid opcode to
// too many instruction definitions.
bool InstructionsFailed(FT_Error error) {
    return error >= FT_Err_Invalid_Opcode && error <= FT_Err_Too_Many_Instruction_Defs;
}

// Loads a glyph as `load` says; `hinted`, when given, tells whether it was. Rule: when the font's
// own instructions fail (its font program or control value program stops with an error, so that
// FreeType loads no hinted glyph at the size), the glyph is loaded unhinted; a glyph's own
// program that fails is FreeType's to ignore.
FT_Error LoadGlyph(FT_Face face, FT_UInt glyph, FT_Int32 load, bool* hinted = nullptr) {
    const FT_Error error = FT_Load_Glyph(face, glyph, load);
    const bool retry = (load & FT_LOAD_NO_HINTING) == 0 && InstructionsFailed(error);
    if (hinted != nullptr) {
        *hinted = (load & FT_LOAD_NO_HINTING) == 0 && !retry;
    }
    return retry ? FT_Load_Glyph(face, glyph, load | FT_LOAD_NO_HINTING) : error;
}

// The grey level of pixel (row, column) of a rendered bitmap, top row first.
std::uint8_t LevelAt(const FT_Bitmap& bitmap, int row, int column) {
    const int rows = static_cast<int>(bitmap.rows);
    const unsigned char* line =
        bitmap.pitch >= 0
            ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch
            : bitmap.buffer + static_cast<std::ptrdiff_t>(rows - 1 - row) * -bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        return (line[column >> 3] >> (7 - (column & 7))) & 1 ? kCoverageLevels : 0;
    }
    const int maxGrey = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    return CoverageLevel(static_cast<unsigned>(line[column] * 255 / maxGrey));
}

// An outline rendered into a bitmap that spans its control box's whole pixels (floor of the
// minimum to ceiling of the maximum on each axis) within the character cell: the rows from
// -descent to ascent of an upright glyph, the same span of columns of a turned one. FreeType's
// own rendering of a black-and-white glyph rounds that box inwards (pixel centres), and its
// dropout control then picks the other pixel of a dropout that falls outside.
// Rule: the whole box is kept, but not what lies beyond the cell, so that a dropout at the cell's
// edge is drawn on the pixel inside.
struct OutlineBitmap {
    std::vector<unsigned char> buffer;
    FT_Bitmap bitmap{};
    // The whole control box (within its BoxLimit), before the cell's span: its first column
    // relative to the glyph origin, its rows above the baseline, and its length along the span's
    // axis; the bitmap starts `skipped` rows below that top (columns right of that left when the
    // span limits columns).
    int left = 0;
    int top = 0;
    int fullLength = 0;
    int skipped = 0;
};

// The pixels [low, high) of one axis that the rendering keeps.
struct CellSpan {
    bool columns = false; // true: the span limits columns (x), else rows (y)
    long long low = 0;
    long long high = 0;
};

// The most columns and rows of the whole box that are rasterised, from its left and bottom edges.
struct BoxLimit {
    long long columns = QuarterTurn::kWhole;
    long long rows = QuarterTurn::kWhole;
};

bool RenderOutline(FT_Library library, FT_Outline& outline, bool grey, const CellSpan& span,
                   const BoxLimit& limit, OutlineBitmap& out) {
    FT_BBox box{};
    FT_Outline_Get_CBox(&outline, &box);
    long long left = FloorDiv(box.xMin, 64);
    long long bottom = FloorDiv(box.yMin, 64);
    long long right = -FloorDiv(-static_cast<long long>(box.xMax), 64);
    long long top = -FloorDiv(-static_cast<long long>(box.yMax), 64);
    // Rule: a turned black-and-white outline of no width (its columns before the turn) is
    // rasterised into the pixel right of it, where dropout control draws it; the cut to the
    // vertical layout's width then keeps or drops it.
    if (!grey && span.columns) {
        top = std::max(top, bottom + 1);
    }
    constexpr long long kMaxSide = 1 << 14; // far beyond any glyph the sizes allow
    if (right - left > kMaxSide || top - bottom > kMaxSide ||
        std::max({std::abs(left), std::abs(right), std::abs(top), std::abs(bottom)}) > kMaxSide) {
        return false;
    }
    right = std::clamp(left + limit.columns, left, right);
    top = std::clamp(bottom + limit.rows, bottom, top);
    out.left = static_cast<int>(left);
    out.top = static_cast<int>(top);
    out.fullLength = static_cast<int>(std::max(0LL, span.columns ? right - left : top - bottom));
    long long& low = span.columns ? left : bottom;
    long long& high = span.columns ? right : top;
    low = std::max(low, span.low);
    high = std::max(low, std::min(high, span.high));
    out.skipped = static_cast<int>(span.columns ? left - out.left : out.top - top);
    const int width = static_cast<int>(std::max(0LL, right - left));
    const int rows = static_cast<int>(std::max(0LL, top - bottom));
    const int pitch = grey ? width : (width + 7) / 8;
    out.buffer.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(rows), 0);
    out.bitmap = FT_Bitmap{};
    out.bitmap.rows = static_cast<unsigned>(rows);
    out.bitmap.width = static_cast<unsigned>(width);
    out.bitmap.pitch = pitch;
    out.bitmap.buffer = out.buffer.data();
    out.bitmap.pixel_mode = grey ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    out.bitmap.num_grays = grey ? 256 : 2;
    if (width == 0 || rows == 0) {
        return true;
    }
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(-left * 64),
                         static_cast<FT_Pos>(-bottom * 64));
    const FT_Error error = FT_Outline_Get_Bitmap(library, &outline, &out.bitmap);
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(left * 64),
                         static_cast<FT_Pos>(bottom * 64));
    return error == 0;
}

} // namespace

// Renders the glyph and cuts it to the cell. Rule: a glyph that turns in vertical text is
// rendered from its hinted outline turned a quarter turn counter-clockwise, not by turning the
// horizontal bitmap, whose grey edges differ; the result is turned back here so that the cut and
// the placement work on the horizontal image. Its box is limited before rasterising, not after:
// black-and-white dropout control treats the limit as the bitmap's edge.
bool RenderCut(const ScaledFace& font, GlyphId glyph, const QuarterTurn* quarterTurn,
               CutImage& out) {
    FT_Face face = font.face.get();
    const Rendering rendering = RenderingFor(font);
    const bool turn = quarterTurn != nullptr;
    if (LoadGlyph(face, glyph, rendering.load | (turn ? FT_LOAD_NO_BITMAP : 0)) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    // An outline is rasterised here (turned first when the glyph turns); an upright glyph from
    // an embedded bitmap strike is drawn as it is stored: a strike FreeType gives in grey keeps
    // its grey levels in black-and-white rendering, and one in any other pixel mode than
    // black-and-white or 8-bit grey is not drawn.
    const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
    if (!outline && (turn || slot->format != FT_GLYPH_FORMAT_BITMAP)) {
        return false;
    }
    OutlineBitmap rendered;
    if (outline) {
        if (turn) {
            FT_Matrix rotation = {0, -0x10000, 0x10000, 0}; // (x, y) -> (-y, x)
            FT_Outline_Transform(&slot->outline, &rotation);
        }
        // Rows -descent to ascent of the upright image; turned, those rows are the columns
        // -ascent to descent.
        const CellSpan span = turn ? CellSpan{true, -font.ascent, font.descent}
                                   : CellSpan{false, -font.descent, font.ascent};
        const BoxLimit limit =
            turn ? BoxLimit{quarterTurn->columns, quarterTurn->rows} : BoxLimit{};
        if (!RenderOutline(font.library.get(), slot->outline, rendering.mode != FT_RENDER_MODE_MONO,
                           span, limit, rendered)) {
            return false;
        }
    } else {
        rendered.bitmap = slot->bitmap;
        rendered.left = slot->bitmap_left;
        rendered.top = slot->bitmap_top;
        rendered.fullLength = static_cast<int>(slot->bitmap.rows);
        if (rendered.bitmap.pixel_mode != FT_PIXEL_MODE_MONO &&
            rendered.bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            return false;
        }
    }
    const FT_Bitmap& bitmap = rendered.bitmap;
    const int renderedWidth = static_cast<int>(bitmap.width);
    const int renderedRows = static_cast<int>(bitmap.rows);
    // The horizontal image (the whole control box): pixel (r, c) is the rendered pixel
    // (r - skipped, c), or for a turned outline the rendered pixel (renderedRows - 1 - c,
    // r - skipped); the rows that the cell cuts are all that the rendering skipped.
    const int width = turn ? renderedRows : renderedWidth;
    const int rows = rendered.fullLength;
    out.left = turn ? rendered.top - renderedRows : rendered.left;
    out.top = turn ? -rendered.left : rendered.top;
    const int first = std::max(0, out.top - font.ascent);
    const int last = std::min(rows, out.top + font.descent);
    out.firstRow = first;
    out.width = width;
    out.rows = std::max(0, last - first);
    out.coverage.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows),
                        0);
    // The rendered row that the kept row 0 shows. Rule: a strike image that reaches above the
    // cell keeps as many rows as lie inside the cell, filled from the image's first row on, not
    // from the first row inside the cell: the image is shifted down onto the cell's top and its
    // bottom rows are left out.
    const int firstRendered = outline ? first - rendered.skipped : 0;
    for (int r = 0; r < out.rows; ++r) {
        for (int c = 0; c < width; ++c) {
            const int row = firstRendered + r;
            out.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(c)] =
                turn ? LevelAt(bitmap, renderedRows - 1 - c, row) : LevelAt(bitmap, row, c);
        }
    }
    return true;
}

int HorizontalAdvance(const ScaledFace& font, GlyphId glyph) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(font.face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0;
    }
    return static_cast<int>(ScaleRound(advance, font.ppem, font.upem));
}

// The advance of a glyph as loaded at the font's size (hinted), in whole pixels.
int FittedAdvance(const ScaledFace& font, GlyphId glyph) {
    FT_Fixed advance = 0;
    const FT_Int32 load = RenderingFor(font).load;
    FT_Error error = FT_Get_Advance(font.face.get(), glyph, load, &advance);
    if (InstructionsFailed(error)) {
        error = FT_Get_Advance(font.face.get(), glyph, load | FT_LOAD_NO_HINTING, &advance);
    }
    if (error != 0) {
        return 0;
    }
    return static_cast<int>((advance + 0x8000) >> 16);
}

// The glyph loaded for vertical layout, hinted as it is drawn, with FreeType's grid-fitted
// metrics: grid-fitted when it was loaded hinted, its font's instructions working (LoadGlyph).
std::optional<VerticalLayout> VerticalLayoutOf(const ScaledFace& font, GlyphId glyph) {
    FT_Face face = font.face.get();
    bool hinted = false;
    if (LoadGlyph(face, glyph,
                  RenderingFor(font).load | FT_LOAD_VERTICAL_LAYOUT | FT_LOAD_NO_BITMAP,
                  &hinted) != 0) {
        return std::nullopt;
    }
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    return VerticalLayout{hinted, metrics.width, metrics.height, metrics.horiBearingY,
                          metrics.vertBearingY};
}

} // namespace standin
