// The platform's graphics, text, heap and file operations, as a stand-in for Linux.
//
// The program's portable code includes "platform.h" and nothing else of the platform. The build
// puts one of two folders on the include path: on Windows a header that includes the real
// Windows API, elsewhere this one. This header declares the subset of that API the program and
// its tests use, with the same names, types, structure layouts and constant values, and the
// stand-in library (src/platform/standin) implements it on FreeType and fontconfig, with HarfBuzz
// loaded at run time when first needed, and two tables the build generates: the characters the
// vertical-writing form turns (generator/vertical_turns.txt over the first plane, and beyond it
// Unicode's Vertical_Orientation from ICU: vertical_orientation.h) and the features a character
// drawn alone goes through (generator/lone_shaping.txt: font_shaping.h). Nothing of ICU is linked.
//
// Contract, common to every operation
// - Handles are opaque and typed. Each is looked up in a table before use: a null handle, a
//   handle of another kind, or one already deleted makes the operation fail with its documented
//   failure value and last-error code ERROR_INVALID_HANDLE; nothing is ever dereferenced blindly.
//   Handle values are never reused within a process.
// - The last-error code is per thread. Operations set it on failure only, except where noted.
// - No exception leaves an operation: memory the free store refuses anywhere inside one makes it
//   fail with its documented failure value and ERROR_NOT_ENOUGH_MEMORY, and what it had begun
//   (a font being realised, a glyph being drawn) is left undone, to be done again by a later call.
// - The stand-in is meant for one thread: its object table is not locked.
// - Standard descriptors 0 to 2 that are closed at start-up are held open on /dev/null, so that
//   no file the process opens later can take their place; GetStdHandle still reports a standard
//   handle that was closed at start-up as absent (null), and writes to it fail. At the same
//   point SIGPIPE and SIGXFSZ, which the platform does not have, are set to be ignored (unless
//   a handler is already installed), so that writing to a closed pipe or past the file-size
//   limit fails with a last-error code instead of ending the process.
//
// Limits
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
// font is first measured or drawn with, and its outcome is kept with the font, a font that came
// to nothing included (see GetTextMetricsW for the outcomes). The rules are given here in brief;
// each is stated in full beside its code, in the file named "(rule: ...)"; the cases that hold them
// are listed in docs/rendering-rules.md, and one rule is assumed rather than held by a case (how a
// wrong slant weighs against a wrong weight, face_choice.cpp).
// - The installed fonts are those of fontconfig's current configuration (FONTCONFIG_FILE
//   decides), and the sfnt faces of files in its font folders that it does not list, that FreeType
//   cannot open and that the usability rule takes (of a file fontconfig lists, only a collection
//   named .ttc or .otc is examined) (rules: font_scanner.cpp, face_tables.cpp). Such a face only
//   ever answers to a name, and is never a substitute: when it is the face that answers, nothing
//   is drawn (see GetTextMetricsW), unless "@" asks for the vertical form and it has no CJK code
//   page, and a substitute is taken as below.
// - A font answers to its family (name ID 1) and full names (4), read from its own name records
//   (rule: face_names.cpp); a font the usability rule refuses answers to no name (rule:
//   face_tables.cpp). The face name, without a leading "@" and its bytes read as Latin-1, finds a
//   font when it equals one of those names ignoring case (ASCII and Latin-1 capitals only) and the
//   record's leading spaces. Fonts that fontconfig lists under other names (not made up from the
//   file's name) are examined only when no other font answers. Of the fonts that answer, one face
//   per full name is kept, and of those the one nearest lfItalic and lfWeight (rule:
//   face_choice.cpp).
// - When no font answers, or the name is empty, a substitute: a font with name records but no
//   family record first, then the first usable font in fontconfig's order of preference for the
//   name, weight and slant, other than those fontconfig lists under the name (rule:
//   face_choice.cpp). With no usable font at all, the font comes to nothing.
// - Size: a positive lfHeight asks for the cell (ascent + descent), a negative one for the em, 0
//   for a 16-pixel cell; the em is kept within 1 to 2048 pixels, and the cell the font gets may
//   differ from the height asked for (rule: font_size.cpp). A font with a VDMX table takes its em,
//   ascent and descent from it where a record applies (rules: font_vdmx.h, font_size.cpp;
//   docs/rendering-rules-vdmx.md).
// - "@" asks for the vertical-writing form, which only a font with a CJK code page (JIS, GB2312,
//   Wansung, Big5 or Johab in OS/2 ulCodePageRange1) offers. When the font that answers has none,
//   or none answers, a substitute with one is taken in its vertical form: a nameless one first,
//   then, in fontconfig's order of preference, the first that also has a code page of lfCharSet
//   (Latin-1 for any set but SHIFTJIS, GB2312, CHINESEBIG5 and HANGUL), else the first; with no
//   such font at all, the substitute for an empty name, horizontal (rule: face_choice.cpp).
// - The character set the font is realised with (tmCharSet) is lfCharSet when the font has a
//   code page of it (ANSI, SHIFTJIS, GB2312, CHINESEBIG5, HANGUL), else the first of those the
//   font has, ANSI when it has none (rule: face_choice.cpp RealizedCharSet).
// - Glyphs are rendered by FreeType, always hinted: black and white for NONANTIALIASED_QUALITY
//   and where the font's gasp table gives the size no grey, grey otherwise. Upright
//   black-and-white glyphs come from an embedded bitmap strike at the size when the font has one;
//   all others from the outline (rules: font_scaler.cpp).
// lfWidth, lfEscapement, lfOrientation, the precisions and lfPitchAndFamily do not change the
// matching or the drawing; lfUnderline and lfStrikeOut only set tmUnderlined and tmStruckOut.
HFONT CreateFontIndirectA(const LOGFONTA* lplf);
// Metrics of the selected font, every field filled (rule: font_size.cpp MetricsOf): height (the
// cell, ascent + descent), ascent, descent, internal leading (below 0 when the cell is smaller
// than the em), external leading, average and maximum width, weight, first and last character,
// character set; the same in the horizontal and vertical forms. FALSE for an invalid context
// (ERROR_INVALID_HANDLE), a null record (ERROR_INVALID_PARAMETER), and for a font that came to
// nothing, one code for each way: no installed font can be used for the request
// (ERROR_NOT_FOUND); the face that answers is one FreeType cannot open, or the face taken (the
// one that answers or a substitute) cannot be sized, and nothing is drawn with it
// (ERROR_INVALID_DATA); FreeType cannot start, or HarfBuzz, which the vertical form needs for a
// font with a GSUB table, cannot be loaded (ERROR_MOD_NOT_FOUND).
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm);
// Draws c UTF-16 code units at (x, y) with the selected font and colours. Each code point (a
// surrogate pair is one; an unpaired surrogate stands for itself) is drawn alone, as the glyph the
// font's character map gives it, but for Arabic words (below), and the pen advances by its
// advance in whole pixels: an upright glyph's advance as loaded at the size (hinted), a shaped
// character's glyphs' hinted advances, a turned glyph's as below (rules: font_glyph.cpp,
// font_scaler.cpp); in a monospaced font (post isFixedPitch, or OS/2 panose proportion 9) a glyph
// whose advance is in whole pixels that of twice xAvgCharWidth advances by twice the average width
// in pixels (rule: text_layout.cpp). Nothing is kerned. A horizontal run is drawn in the order of
// the bidirectional algorithm in a left-to-right paragraph, a character of a right-to-left level
// as its mirror image when it has one ("(" as ")"), unless the run holds a character of the Arabic
// script and the font's GSUB table has no Arabic script; a vertical run, and that one, in the
// order given (rule: text_layout.cpp; ICU is loaded for it only when a run holds a right-to-left
// character). A character the font does not map is drawn with glyph 0 (in the vertical form
// substituted and turned as any glyph); one that FreeType cannot load or render draws nothing and
// does not advance. The format characters U+061C, U+070F, U+200F, U+202B and U+202E draw the glyph
// of U+0020 (rule: font_glyph.cpp).
// - Arabic words: in the horizontal form of a font whose GSUB has the Arabic script, a word of two
//   or more Arabic letters and marks is joined across its characters (HarfBuzz's Arabic shaper,
//   its default features) and its glyphs are drawn one after the other at their hinted advances,
//   without positioning (rule: text_layout.cpp); without HarfBuzz its letters are drawn alone.
// - Horizontal form: a character of the lone-shaping table (generator/lone_shaping.txt) goes
//   through some of the font's features, through HarfBuzz, and may draw as several glyphs (rule:
//   font_shaping.cpp); without HarfBuzz it is drawn as its own glyph.
// - TA_TOP|TA_LEFT: (x, y) is the top-left corner of the character cell; an upright glyph's origin
//   is on the baseline at (x, y + ascent), and its rows outside -descent <= Y < ascent (Y counted
//   upward from the baseline) are cut off (a strike image reaching above the cell is shifted down
//   onto it instead: font_scaler.cpp). TA_BASELINE: (x, y) is on the baseline.
// - OPAQUE: before any glyph is drawn, the run's cells (advance x cell height each), joined with
//   the box of every glyph's own pixels, are painted in the background colour as one rectangle,
//   so no character's background covers its neighbour's overhang.
// - Grey glyphs move each channel of a pixel towards the text colour by a share that grows with
//   the coverage: the faintest coverage leaves the pixel alone and full coverage is the text
//   colour (rule: grey_tone.h, grey_tone.cpp). Black-and-white glyphs are the text colour where
//   they cover a pixel; an embedded strike stored in grey keeps its grey levels (rule:
//   font_scaler.cpp).
// - Vertical form: a character whose vertical substitution applies ('vrt2', else 'vert', of the
//   one script the character set chooses, never DFLT) is drawn as its substitute, turned; a
//   substitute past the font's last glyph draws glyph 0, upright (rules: font_vertical.cpp,
//   font_gsub.cpp). A character that is not substituted is turned when the table of turned
//   characters lists it (vertical_orientation.h). A turned glyph is rasterised from its hinted
//   outline turned a quarter turn counter-clockwise, placed in the cell by the glyph's vertical
//   metrics (vhea/vmtx) and the font's typo descender, or without vertical metrics by its typo
//   ascender and descender, and advances by its vmtx advance, or without vertical metrics its
//   horizontal one (rules: font_vertical.cpp, font_scaler.cpp). Every other character is drawn
//   upright as its own glyph, never shaped.
// Returns FALSE for an invalid context, a context without a valid font or bitmap
// (ERROR_INVALID_HANDLE), a null string with c > 0 or a negative c (ERROR_INVALID_PARAMETER);
// c == 0, and any string with a font that came to nothing (see GetTextMetricsW), draw nothing and
// return TRUE.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);

} // extern "C"
