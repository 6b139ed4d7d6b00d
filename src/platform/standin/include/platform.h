// The platform's graphics, text, heap and file operations, as a stand-in for Linux.
//
// The program's portable code includes "platform.h" and nothing else of the platform. The build
// puts one of two folders on the include path: on Windows a header that includes the real
// Windows API, elsewhere this one. This header declares the subset of that API the program and
// its tests use, with the same names, types, structure layouts and constant values, and the
// stand-in library (src/platform/standin) implements it on FreeType, fontconfig and HarfBuzz, with
// a table of Unicode's vertical orientation that the build generates from ICU.
//
// Contract, common to every operation
// - Handles are opaque and typed. Each is looked up in a table before use: a null handle, a
//   handle of another kind, or one already deleted makes the operation fail with its documented
//   failure value and last-error code ERROR_INVALID_HANDLE; nothing is ever dereferenced blindly.
//   Handle values are never reused within a process.
// - The last-error code is per thread. Operations set it on failure only, except where noted.
// - The stand-in is meant for one thread: its object table is not locked.
// - Standard descriptors 0 to 2 that are closed at start-up are held open on /dev/null, so that
//   no file the process opens later can take their place; GetStdHandle still reports a standard
//   handle that was closed at start-up as absent (null), and writes to it fail. At the same
//   point SIGPIPE and SIGXFSZ, which the platform does not have, are set to be ignored (unless
//   a handler is already installed), so that writing to a closed pipe or past the file-size
//   limit fails with a last-error code instead of ending the process.
//
// Limits, stated once
// - Only what the program and its tests use is declared. Logical coordinates are always device
//   pixels (MM_TEXT, no world transform, no clipping region); text alignment TA_TOP|TA_LEFT and
//   TA_BASELINE are honoured, others are treated as TA_TOP|TA_LEFT.
// - Bitmaps: uncompressed (BI_RGB) 1, 4, 8, 16 (5-5-5), 24 and 32 bits per pixel. Section
//   bitmaps (CreateDIBSection) have rows padded to 4 bytes, bottom-up for a positive height and
//   top-down for a negative one. Device-dependent bitmaps (CreateBitmap) report and store rows
//   padded to 2 bytes, top row first. A memory device context starts with a 1 x 1 monochrome
//   bitmap selected. A bitmap's pixel store is at most 2^31 - 1 bytes (larger requests fail
//   with ERROR_NOT_ENOUGH_MEMORY), so that every size fits the 32-bit fields that report it.
// - Fonts: see CreateFontIndirectA and TextOutW below for matching, sizing, the vertical-writing
//   ("@") form and its limits.
// - Files: paths are POSIX paths given as narrow strings; see CreateFileA.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types -------------------------------------------------------------------------------

typedef int BOOL;
typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef char16_t WCHAR; // one UTF-16 code unit, as on the platform
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::size_t SIZE_T;
typedef DWORD COLORREF; // 0x00BBGGRR
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const WCHAR* LPCWSTR;
typedef DWORD* LPDWORD;

typedef void* HANDLE;      // kernel objects: files, heaps, standard handles
typedef void* HGDIOBJ;     // any graphics object
typedef struct HDC__* HDC; // device context
typedef struct HBITMAP__* HBITMAP;
typedef struct HFONT__* HFONT;
typedef struct HBRUSH__* HBRUSH;

#define TRUE 1
#define FALSE 0

#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// ---- Structures (layouts as on the platform) ---------------------------------------------------

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW;

typedef struct _OVERLAPPED OVERLAPPED;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;

// ---- Constants ---------------------------------------------------------------------------------

// Last-error codes the stand-in sets.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_FAULT 29L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_NO_DATA 232L
#define ERROR_DIRECTORY 267L
#define ERROR_NOACCESS 998L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Character sets.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136

// Font quality.
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

// Text alignment.
#define TA_LEFT 0
#define TA_TOP 0
#define TA_BASELINE 24

// Stock objects (brushes only).
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

// Bitmaps.
#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL

// Files.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

// ---- Operations --------------------------------------------------------------------------------

extern "C" {

// Kernel: last-error code, strings, process heap.
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
// Copies a NUL-terminated string; returns lpString1, or null (ERROR_INVALID_PARAMETER) when
// either pointer is null.
LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// The process heap is the C++ free store; its handle is a fixed non-null value. HeapAlloc with
// flags 0 returns an uninitialised block (a distinct one for 0 bytes) or null
// (ERROR_NOT_ENOUGH_MEMORY; requests over 2^39 bytes are refused without asking the allocator);
// other flags are ERROR_INVALID_PARAMETER. HeapFree of a null block succeeds, of a block this
// heap did not hand out (or already freed) fails (ERROR_INVALID_PARAMETER). Another heap handle
// is ERROR_INVALID_HANDLE for both.
HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

// Kernel: files. CreateFileA honours the access (GENERIC_READ, GENERIC_WRITE), the creation
// disposition and FILE_FLAG_WRITE_THROUGH (the descriptor is opened O_DSYNC: data is on the
// device when WriteFile returns). CREATE_ALWAYS truncates an existing file and then succeeds
// with last-error code ERROR_ALREADY_EXISTS, or 0 when it created the file; OPEN_ALWAYS sets the
// same codes without truncating; CREATE_NEW fails on an existing file (ERROR_FILE_EXISTS);
// OPEN_EXISTING and TRUNCATE_EXISTING fail on a missing one. A truncating disposition without
// GENERIC_WRITE, and any directory, is ERROR_ACCESS_DENIED; an unknown disposition or a null
// name ERROR_INVALID_PARAMETER; an empty name ERROR_PATH_NOT_FOUND. Sharing flags are accepted
// and not enforced (POSIX has no mandatory locks); security attributes and template are
// ignored. Returns INVALID_HANDLE_VALUE on failure, with the operating system's error mapped to
// the code a Windows caller would see, by one table: ENOENT -> ERROR_FILE_NOT_FOUND when the
// directory exists, else ERROR_PATH_NOT_FOUND; ENOTDIR -> ERROR_PATH_NOT_FOUND;
// EACCES/EPERM/EROFS/EISDIR -> ERROR_ACCESS_DENIED; EEXIST -> ERROR_FILE_EXISTS; ENOSPC/EDQUOT ->
// ERROR_DISK_FULL; EFBIG -> ERROR_FILE_TOO_LARGE; ENOMEM -> ERROR_NOT_ENOUGH_MEMORY; EBADF ->
// ERROR_INVALID_HANDLE; ENAMETOOLONG -> ERROR_FILENAME_EXCED_RANGE; EMFILE/ENFILE ->
// ERROR_TOO_MANY_OPEN_FILES; ELOOP -> ERROR_CANT_RESOLVE_FILENAME; ETXTBSY ->
// ERROR_SHARING_VIOLATION; EBUSY -> ERROR_BUSY; EINVAL -> ERROR_INVALID_PARAMETER; EFAULT ->
// ERROR_NOACCESS; EIO -> ERROR_WRITE_FAULT; EPIPE -> ERROR_NO_DATA; ENXIO/ENODEV ->
// ERROR_FILE_NOT_FOUND; EOPNOTSUPP -> ERROR_NOT_SUPPORTED; anything else ERROR_GEN_FAILURE.
// New descriptors are close-on-exec. File handles are not graphics handles and vice versa.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Writes the whole count or fails (a short write is continued until done or an error occurs).
// *lpNumberOfBytesWritten, when given, receives the count written, also on failure (0 when
// nothing was). lpOverlapped must be null (else ERROR_INVALID_PARAMETER); a null buffer with a
// non-zero count is ERROR_NOACCESS; a handle opened without GENERIC_WRITE ERROR_ACCESS_DENIED.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped);
BOOL CloseHandle(HANDLE hObject);
BOOL DeleteFileA(LPCSTR lpFileName);
// The standard handles; null when that descriptor was closed at start-up, INVALID_HANDLE_VALUE
// (ERROR_INVALID_HANDLE) for another argument. Writes to them are direct, unbuffered write(2)
// calls. CloseHandle on a standard handle succeeds, does not close the descriptor and leaves
// the handle usable.
HANDLE GetStdHandle(DWORD nStdHandle);

// Device contexts.
// CreateCompatibleDC(null): a memory device context with a new context's defaults (1 x 1
// monochrome bitmap, default font, text black, background white, OPAQUE, TA_TOP|TA_LEFT).
// A non-null hdc must be a valid device context.
HDC CreateCompatibleDC(HDC hdc);
// Fails (FALSE) for a null or invalid handle. Objects still selected into the context are
// released from it; the objects themselves stay, owned by their creators.
BOOL DeleteDC(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color); // previous colour, CLR_INVALID on failure
COLORREF SetBkColor(HDC hdc, COLORREF color);   // previous colour, CLR_INVALID on failure
int SetBkMode(HDC hdc, int mode);               // previous mode, 0 on failure
UINT SetTextAlign(HDC hdc, UINT align);         // previous alignment, GDI_ERROR on failure

// Objects.
// Selects a bitmap, font or brush and returns the one of the same kind it replaced; null on
// failure: an invalid handle (ERROR_INVALID_HANDLE), a bitmap already selected into another
// device context (ERROR_BUSY), or a device-dependent bitmap (CreateBitmap) that is neither
// monochrome nor in the screen's format, 32 bpp (ERROR_INVALID_HANDLE): a memory context takes
// those two kinds and sections of any depth. Selecting an object already selected into the same
// context returns it again.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Frees a bitmap, font or brush. Refused (FALSE, ERROR_BUSY) for an object still selected into
// a device context; stock objects are never freed and the call succeeds.
BOOL DeleteObject(HGDIOBJ ho);
// The stock brushes WHITE_BRUSH .. NULL_BRUSH; null for any other index.
HGDIOBJ GetStockObject(int i);
HBRUSH CreateSolidBrush(COLORREF color);
// For a bitmap, fills a BITMAP record (bmType 0, width, height, bytes per row as stored - 4-byte
// padded rows for section bitmaps, 2-byte for device-dependent ones -, planes 1, bits per pixel,
// bmBits: the pixels of a section bitmap, null otherwise) and returns its size. Returns 0 for any
// other object, a null buffer or a buffer smaller than BITMAP.
int GetObjectA(HANDLE h, int c, LPVOID pv);

// Bitmaps.
// A section bitmap in the header's format (biSize 40, or 108 / 124 whose extra fields are
// ignored; planes 1, BI_RGB, 1/4/8/16/24/32 bpp, width > 0, height != 0 and not INT_MIN).
// For 8 bpp and below the colour table is read from biSize bytes into *pbmi (biClrUsed
// entries, at most 2^bpp, or 2^bpp when 0; entries left out are black). Pixels start zeroed.
// *ppvBits receives the pixel address, or null on failure, when ppvBits is given. hdc may be
// null; a non-null one must be a device context. Only DIB_RGB_COLORS, no section handle and
// offset 0 are supported. Failures: ERROR_INVALID_PARAMETER for anything unsupported,
// ERROR_NOT_ENOUGH_MEMORY for a size over the limit above or one the free store refuses.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);
// A device-dependent bitmap of 1, 4, 8, 16, 24 or 32 bpp (planes 1), rows padded to 2 bytes,
// top row first, initialised from lpBits when given (rows in that layout), zeroed otherwise.
// 1 bpp uses black/white; 4 and 8 bpp use the stand-in's fixed palettes (see GetDIBits).
// Only the 1 and 32 bpp ones can be selected into a context (see SelectObject). Width and height
// must be positive (else ERROR_INVALID_PARAMETER).
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// Reads rows [start, start + cLines) of hbm (counted from the bottom row as in a bottom-up
// image), no more than the bitmap has and no more than |biHeight|, into lpvBits in the format
// of lpbmi's header (accepted as for CreateDIBSection; rows of biWidth pixels padded to 4
// bytes, the rows read stored bottom-up for a positive biHeight, top-down for a negative one),
// converting from the bitmap's own format. Columns beyond the bitmap's width are black; row
// padding is zero. For 8 bpp and below the colour table (2^bpp entries, biSize bytes into
// *lpbmi) is filled and biClrUsed set to 0:
//   1 bpp  black, white;
//   4 bpp  the 16 classic VGA colours: black, maroon, green, olive, navy, purple, teal,
//          silver (192), grey (128), red, lime, yellow, blue, fuchsia, aqua, white;
//   8 bpp  0-15 those 16 colours; 16-231 a 6x6x6 cube, entry 16 + 36r + 6g + b being
//          (51r, 51g, 51b); 232-255 greys, entry 232 + i being 8 + 10i on every channel.
// Colours map to the nearest entry (least squared RGB distance, lowest index on a tie). 16 bpp
// keeps the top 5 bits of each channel; reading 5 bits back gives (v << 3) | (v >> 2).
// biSizeImage is set to the bytes written, never larger than it was when it was non-zero.
// Returns the rows read; 0 on failure: an invalid context or bitmap (ERROR_INVALID_HANDLE), a
// bitmap still selected into a device context (ERROR_BUSY; the caller must deselect it first),
// usage other than DIB_RGB_COLORS, an unsupported header, no rows to read, or rows that would
// not fit in biSizeImage when it is non-zero (ERROR_INVALID_PARAMETER; nothing is written).
// With lpvBits null only the header and colour table are filled and the row count is returned.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi,
              UINT usage);

// Raster.
// Fills [left, right) x [top, bottom), clipped to the selected bitmap, with a solid brush (a
// stock index plus one may be passed as the brush, as the platform allows; NULL_BRUSH fills
// nothing). Returns FALSE for an invalid context or brush (ERROR_INVALID_HANDLE) or a null
// rectangle (ERROR_INVALID_PARAMETER); an empty or inverted rectangle fills nothing and
// succeeds. The colour is stored as SetPixel stores it.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// The 0x00BBGGRR colour of pixel (x, y), y downward from the top edge whatever the row order in
// memory; CLR_INVALID outside the bitmap or for an invalid context.
COLORREF GetPixel(HDC hdc, int x, int y);
// Stores the colour (the nearest palette entry at 8 bpp and below, 5 bits a channel at 16 bpp)
// and returns the colour the pixel now has; CLR_INVALID outside the bitmap or for an invalid
// context.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Text.
// Records the request; returns null (ERROR_INVALID_PARAMETER) only for a null record. A face name
// that fills its field without a terminator is cut to 31 characters. Matching happens when the
// font is first used, and its outcome is kept with the font, a font that came to nothing included
// (see GetTextMetricsW for the outcomes). The rules are the platform's as measured, except the one
// marked assumed; each is held by a test case (docs/rendering-rules.md):
// - The installed fonts are those of fontconfig's current configuration (FONTCONFIG_FILE decides)
//   and the files of its font folders that it does not list. A font is listed under the family
//   (name ID 1) and the full name (4) of its own name records: the Windows platform's records,
//   or, for a name ID without one, the other platforms'. The face name, without a leading "@",
//   finds a font when it equals one of these names ignoring case and the record's leading spaces
//   (a record's text ends at its first NUL). A font is not listed when its head, hhea, OS/2 or
//   name table is missing or past the end of its file, its head, OS/2 or name table is empty, its
//   head is shorter than 54 bytes, its OS/2 fields for the table's version run past the end of
//   the file, or it has no name record. A listed font that FreeType cannot open (an empty hhea,
//   say) answers, and nothing is drawn with it.
// - Of the fonts that answer, one per full name is kept (faces without one count as one): walking
//   the files in name order and each file's faces in index order, a face replaces the kept one
//   when its head.fontRevision is higher and the kept one is of another file. Of those, the
//   nearest to lfItalic and lfWeight (above 500: bold) by OS/2 fsSelection's italic and bold bits
//   alone, a wrong slant counting more (assumed, not measured); of equals, the file whose name
//   sorts first.
// - When none answers: a usable font with name records but no family record (listed under an
//   empty family), else the first usable font, in fontconfig's order of preference for the name,
//   weight and slant, that fontconfig does not list under the name. An empty name gets
//   fontconfig's default face; with no font at all, text draws nothing.
// - Size: a positive height h is the cell, usWinAscent + usWinDescent (for a font without OS/2
//   win metrics, the ascender and descender as FreeType takes them: hhea's, else OS/2 typo's,
//   else win's): the em is the largest whose cell
//   is less than h + 1/2 pixels, ppem = floor(((2h + 1) * unitsPerEm - 1) / (2 * cell)). A
//   negative height is the em; 0 is a 16-pixel cell. The em is kept within 1 to 2048 pixels.
//   Ascent, descent and the other metrics are font units through FreeType's 16.16 scale,
//   FT_MulFix(units, FT_DivFix(ppem, unitsPerEm)), so a half pixel rounds as that scale was
//   rounded; the cell is ascent + descent. The internal leading is the cell's units less the em's
//   (unitsPerEm) through that scale (not the cell less the em in pixels), below 0 for a cell
//   smaller than the em.
// - A font with a VDMX table sizes by it where it can: the group of the first ratio record with
//   a character set (bCharSet not 0) that is 0:0:0 or has xRatio 1 and yStartRatio <= 1 <=
//   yEndRatio. For a cell height h, walking that group's records in order, the first whose
//   yMax - yMin is h, or, when a taller one comes first, the record before it; for an em height,
//   that em's record. The record gives the em (yPelHeight), the ascent (yMax) and the descent
//   (-yMin), and the internal leading is the cell less the em, below 0 when the record is
//   shorter than its em. No such group, a first record already taller than h, no record as tall
//   as h, or no record for the em: the rule above.
// - "@" asks for the vertical-writing form, offered only for a font whose OS/2 code-page range
//   (ulCodePageRange1) holds a CJK code page (JIS, GB2312, Wansung, Big5, Johab). Otherwise
//   another font with one is used in its vertical form: in fontconfig's order of preference for
//   that name, the first that also has a code page of the requested character set (Latin-1 for
//   DEFAULT_CHARSET and ANSI_CHARSET), else the first with any CJK code page; with none at all,
//   the default face without "@".
// - The character set the font is realised with (tmCharSet) is lfCharSet when the font has that
//   code page (ANSI, SHIFTJIS, GB2312, CHINESEBIG5, HANGUL); otherwise, as for DEFAULT_CHARSET,
//   the first of Latin-1 (ANSI), JIS, GB2312, Big5, Wansung or Johab (HANGUL) the font has.
// Glyphs are rendered by FreeType, always hinted with its default hinting for the target (the
// font's instructions, or the autohinter for a font without any). They are grey, unless
// lfQuality is NONANTIALIASED_QUALITY or the font's gasp table lacks the grey flag at the size:
// then black and white, hinted for that target, an outline filling the whole pixels of its
// control box within the cell. An embedded bitmap strike at the size is drawn for upright
// black-and-white glyphs; grey glyphs and turned glyphs come from the outline. A strike image
// that reaches above the cell keeps as many rows as lie inside it, taken from the image's first
// row on: shifted down onto the cell's top, its bottom rows left out. Width,
// escapement, orientation, underline and strike-out are recorded but do not change the drawing.
HFONT CreateFontIndirectA(const LOGFONTA* lplf);
// Metrics of the selected font: height (the cell), ascent, descent, internal leading (see the size
// rules under CreateFontIndirectA), external leading, average and maximum width, weight, first and
// last character, character set; the same in the horizontal and vertical forms. FALSE for an
// invalid context (ERROR_INVALID_HANDLE), a null record (ERROR_INVALID_PARAMETER), and for a font
// that came to nothing, one code for each way: no installed font at all can be used
// (ERROR_NOT_FOUND); the face that answers to the name cannot be opened or sized, and nothing is
// drawn with it (ERROR_INVALID_DATA); FreeType cannot start, or HarfBuzz, which the vertical form
// needs for a font with a GSUB table, cannot be loaded (ERROR_MOD_NOT_FOUND).
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
// Draws c UTF-16 code units at (x, y) with the selected font and colours, one glyph per code
// point (a surrogate pair is one code point), advancing by each glyph's advance rounded to whole
// pixels (no shaping, kerning or ligatures). A character the font lacks is drawn as its glyph 0.
// - TA_TOP|TA_LEFT: (x, y) is the top-left corner of the character cell; the glyph's origin is on
//   the baseline at (x, y + ascent), and rows outside -descent <= Y < ascent (Y counted upward
//   from the baseline) are cut off. TA_BASELINE: (x, y) is on the baseline.
// - OPAQUE: before any glyph is drawn, the run's cells (advance x cell height each), joined with
//   the box of every glyph's own pixels, are painted in the background colour as one rectangle,
//   so no character's background covers its neighbour's overhang.
// - Grey glyphs: FreeType's coverage c (0 to 255) becomes one of 17 levels, c * 17 / 256 rounded
//   down. Levels 0 and 1 leave the pixel alone and level 16 is the text colour; the others move
//   each channel of the pixel towards the text's value by a share that a fixed non-linear ramp
//   (0, 77, 104, 124, 140, 154, 167, 178, 189, 199, 208, 217, 225, 233, 240, 248, 255) gives for
//   the level. Black-and-white glyphs are the text colour where they cover a pixel.
// - Vertical form: a character whose 'vrt2' or 'vert' single substitution applies is drawn as its
//   substitute. The feature is taken from one script only, chosen by the character set the font
//   is realised with (ANSI -> 'latn', SHIFTJIS -> 'kana', GB2312 and CHINESEBIG5 -> 'hani',
//   HANGUL -> 'hang'; for DEFAULT_CHARSET a font with Latin-1 thus uses 'latn' even for kana),
//   and never from DFLT: a font whose GSUB lacks that script substitutes nothing. When the
//   script's default language system has 'vrt2', only its lookups apply, else those of 'vert'.
//   A single substitution wrapped in an extension lookup substitutes nothing; a format-1 delta
//   is added without wrapping at 16 bits; a substitute past the font's last glyph draws glyph 0,
//   upright.
//   A substituted character and every character with Unicode Vertical_Orientation U or Tu (ICU)
//   is drawn turned a quarter turn counter-clockwise, rasterised from its hinted outline turned:
//   the horizontal pixel in column x (from the origin) and row Y lands at
//   X = x0 + L + Htop - 1 - Y, y = y0 + ascent + D - 1 - x, where (x0, y0) is the cell's top-left
//   corner, Htop the cut glyph's height above the baseline, D = -sTypoDescender through the
//   16.16 scale, and L = floor(vertBearingY) + floor(horiBearingY) - Htop_uncut, FreeType's
//   grid-fitted metrics of the glyph loaded for vertical layout; the turned glyph keeps only that
//   layout's grid-fitted width and height of the horizontal image. A vhea count of long metrics
//   above the glyph count still counts, and entries vmtx lacks are 0. A font without vhea/vmtx
//   (or with a count of 0) uses L = round(sTypoAscender - sTypoDescender) - D - Htop and keeps
//   the whole image. A turned character advances by its vmtx advance height (the horizontal
//   advance without vmtx). All other characters (R and Tr without a substitute: Latin letters,
//   digits, most punctuation) are drawn as in the horizontal form.
// Returns FALSE for an invalid context, a context without a valid font or bitmap
// (ERROR_INVALID_HANDLE), a null string with c > 0 or a negative c (ERROR_INVALID_PARAMETER);
// c == 0, and any string with a font that came to nothing (see GetTextMetricsW), draw nothing and
// return TRUE.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);

} // extern "C"
