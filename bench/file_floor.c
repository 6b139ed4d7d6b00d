/* The file floor of a run: makes the check's four files (white 30 x 30 canvases) with the same 16
 * write-through writes and does nothing else: no drawing, no font, no library beyond the
 * standard C library. Exit status 0, or 1 when a file cannot be written. */
#include "floor_files.h"

int main(void) {
    static unsigned char pixels[kFloorImage];
    memset(pixels, 0xFF, sizeof pixels);
    for (int i = 0; i < 4; ++i) {
        if (FloorWriteBmp(kFloorNames[i], pixels) != 0) {
            return 1;
        }
    }
    return 0;
}
