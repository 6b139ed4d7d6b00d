/* The platform floor of a run: what any Linux implementation of the check must do, with
 * fontconfig and FreeType only. fontconfig matches the family "Morvanteline" (with the user's
 * configuration and cache, as the stand-in does), FreeType loads the matched font at the check's
 * size (a 30-pixel cell: the em is 30 x unitsPerEm / (usWinAscent + usWinDescent)) and renders
 * A and KA twice, each drawn black on a white 30 x 30 canvas, and the four files are made with
 * the same 16 write-through writes as the check. No vertical-writing substitution or turn, no
 * read-back: those are the check's own work.
 * Exit status 0, or 1 when the family is not installed, a glyph cannot be rendered or a file
 * cannot be written. */
#include "floor_files.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

static const char kFamily[] = "Morvanteline";

/* The file and face index fontconfig matches for the family; 0 when the match is another
 * family. `path` receives a copy of at most `size` - 1 bytes. */
static int MatchFamily(char* path, size_t size, int* index) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == NULL) {
        return 0;
    }
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)kFamily);
    FcConfigSubstitute(NULL, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(NULL, pattern, &result);
    FcPatternDestroy(pattern);
    int found = 0;
    FcChar8* family = NULL;
    FcChar8* file = NULL;
    if (match != NULL && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, (const FcChar8*)kFamily) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        strlen((const char*)file) < size) {
        strcpy(path, (const char*)file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) {
            *index = 0;
        }
        found = 1;
    }
    if (match != NULL) {
        FcPatternDestroy(match);
    }
    return found;
}

/* Renders one character and draws its coverage black over a white canvas at the cell's top-left
 * corner (the baseline `ascent` pixels down); 0 on success. */
static int Draw(FT_Face face, FT_ULong character, int ascent, unsigned char* pixels) {
    memset(pixels, 0xFF, kFloorImage);
    if (FT_Load_Char(face, character, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return -1;
    }
    const FT_Bitmap* bitmap = &face->glyph->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY || bitmap->pitch < 0) {
        return -1;
    }
    for (unsigned row = 0; row < bitmap->rows; ++row) {
        const int y = ascent - face->glyph->bitmap_top + (int)row;
        if (y < 0 || y >= kFloorSide) {
            continue;
        }
        for (unsigned column = 0; column < bitmap->width; ++column) {
            const int x = face->glyph->bitmap_left + (int)column;
            if (x < 0 || x >= kFloorSide) {
                continue;
            }
            const unsigned char value =
                (unsigned char)(255 - bitmap->buffer[row * (unsigned)bitmap->pitch + column]);
            unsigned char* pixel = pixels + (kFloorSide - 1 - y) * kFloorStride + 3 * x;
            pixel[0] = pixel[1] = pixel[2] = value;
        }
    }
    return 0;
}

int main(void) {
    char path[4096];
    int index = 0;
    if (!MatchFamily(path, sizeof path, &index)) {
        return 1;
    }
    FT_Library library = NULL;
    FT_Face face = NULL;
    if (FT_Init_FreeType(&library) != 0) {
        return 1;
    }
    int status = 1;
    if (FT_New_Face(library, path, index, &face) == 0 && FT_IS_SCALABLE(face)) {
        const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
        long cell = os2 != NULL ? (long)os2->usWinAscent + os2->usWinDescent : 0;
        long ascent = os2 != NULL ? os2->usWinAscent : 0;
        if (cell <= 0) {
            cell = face->ascender - face->descender;
            ascent = face->ascender;
        }
        const long ppem = (2L * kFloorSide * face->units_per_EM + cell) / (2 * cell);
        static const FT_ULong kCharacters[4] = {0x0041, 0x304B, 0x0041, 0x304B};
        static unsigned char pixels[kFloorImage];
        if (cell > 0 && ppem > 0 && FT_Set_Pixel_Sizes(face, (FT_UInt)ppem, (FT_UInt)ppem) == 0) {
            const int ascentPixels =
                (int)((2 * ascent * ppem + face->units_per_EM) / (2 * face->units_per_EM));
            status = 0;
            for (int i = 0; i < 4 && status == 0; ++i) {
                if (Draw(face, kCharacters[i], ascentPixels, pixels) != 0 ||
                    FloorWriteBmp(kFloorNames[i], pixels) != 0) {
                    status = 1;
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return status;
}
