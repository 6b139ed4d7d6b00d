/* The part every floor shares: the check's four files (a1.bmp, ka1.bmp, a2.bmp, ka2.bmp), each
 * a 30 x 30 24-bit BMP, made with the same 16 write-through writes as the check's BMP writer on
 * the stand-in: the file header, the information header, the empty colour table and the pixels,
 * into a file opened with O_DSYNC. A write of no bytes makes no system call, as in the stand-in.
 * Plain C with the standard C library and POSIX only. */
#ifndef MORV_BENCH_FLOOR_FILES_H
#define MORV_BENCH_FLOOR_FILES_H

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

enum {
    kFloorSide = 30,         /* pixels a side */
    kFloorStride = 92,       /* 30 pixels x 3 bytes, padded to a multiple of 4 */
    kFloorImage = 92 * 30,   /* bytes of pixels */
    kFloorHeaders = 14 + 40, /* file header and information header */
    kFloorFileSize = 14 + 40 + 92 * 30
};

static const char* const kFloorNames[4] = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"};

static void FloorPut16(unsigned char* at, unsigned value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)(value >> 8 & 0xFF);
}

static void FloorPut32(unsigned char* at, uint32_t value) {
    FloorPut16(at, value & 0xFFFF);
    FloorPut16(at + 2, value >> 16);
}

/* Writes all `count` bytes, continuing short writes; 0 on success, -1 on error. */
static int FloorWriteAll(int fd, const void* data, size_t count) {
    const unsigned char* bytes = (const unsigned char*)data;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        done += (size_t)n;
    }
    return 0;
}

/* One BMP file from pixels laid out as in the file (bottom row first, rows of kFloorStride
 * bytes): 0 on success, -1 when the file cannot be made or written. */
static int FloorWriteBmp(const char* name, const unsigned char* pixels) {
    unsigned char fileHeader[14] = {'B', 'M'};
    unsigned char infoHeader[40] = {0};
    FloorPut32(fileHeader + 2, kFloorFileSize);
    FloorPut32(fileHeader + 10, kFloorHeaders);
    FloorPut32(infoHeader, 40);
    FloorPut32(infoHeader + 4, kFloorSide);
    FloorPut32(infoHeader + 8, kFloorSide);
    FloorPut16(infoHeader + 12, 1);
    FloorPut16(infoHeader + 14, 24);
    FloorPut32(infoHeader + 20, kFloorImage);
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return -1;
    }
    const int failed = FloorWriteAll(fd, fileHeader, sizeof fileHeader) != 0 ||
                       FloorWriteAll(fd, infoHeader, sizeof infoHeader) != 0 ||
                       FloorWriteAll(fd, infoHeader, 0) != 0 || /* the empty colour table */
                       FloorWriteAll(fd, pixels, kFloorImage) != 0;
    if (close(fd) != 0 || failed) {
        unlink(name);
        return -1;
    }
    return 0;
}

#endif
