// The floor of a run: makes the same four files as the check (a1.bmp, ka1.bmp, a2.bmp, ka2.bmp,
// each the size of a 30 x 30 24-bit BMP) with the same 16 write-through writes (file header,
// information header, an empty colour table, the pixels), and does nothing else: no drawing, no
// font. Exit status 0, or 1 when a file cannot be written.
#include "platform.h"

#include <cstring>

int main() {
    static const char* const kFiles[] = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"};
    // Rows of 30 pixels x 3 bytes padded to 92 bytes, 30 rows.
    static BYTE pixels[92 * 30];
    std::memset(pixels, 0xFF, sizeof pixels);
    BITMAPFILEHEADER bfh;
    std::memset(&bfh, 0, sizeof bfh);
    BITMAPINFOHEADER bih;
    std::memset(&bih, 0, sizeof bih);
    const DWORD sizes[4] = {sizeof bfh, sizeof bih, 0, sizeof pixels};
    const void* parts[4] = {&bfh, &bih, pixels, pixels};
    for (const char* name : kFiles) {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return 1;
        }
        BOOL ok = TRUE;
        for (int i = 0; i < 4 && ok; ++i) {
            DWORD written = 0;
            ok = WriteFile(h, parts[i], sizes[i], &written, nullptr);
        }
        CloseHandle(h);
        if (!ok) {
            return 1;
        }
    }
    return 0;
}
