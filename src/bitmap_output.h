// Canvas bitmaps and BMP files.
#pragma once

#include "platform.h"

// Makes a new device-independent bitmap of 24 bits per pixel, width x height pixels (a positive
// height gives rows stored bottom row first). The pixels are not initialised. Returns null when
// the platform cannot make it. The caller owns the bitmap and deletes it with DeleteObject.
HBITMAP Create24BitBitmap(LONG width, LONG height);

// Writes `bitmap` (selected into no device context; only read, still owned by the caller) to the
// BMP file `fileName`, replacing any file of that name. Returns TRUE when the whole file was
// written. On return the last-error code is 0 after success, and the failing step's code after a
// failure once the pixel buffer was obtained; a failure before that leaves it as the platform
// left it. A write that fails deletes the partly written file. A bitmap the format cannot hold
// (an empty size, 9 to 15 bits per pixel, or pixel data or a file larger than the 32-bit size
// fields state) is refused with ERROR_INVALID_PARAMETER before anything is made. Rows are sized
// as the read-back delivers them (padded to 4 bytes), whatever row length the bitmap reports;
// the padding bytes are zero.
BOOL SaveBitmapToFile(LPCSTR fileName, HBITMAP bitmap);
