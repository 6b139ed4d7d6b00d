// A record of the platform calls the code under test makes, in order. The test executable is
// linked with the linker's --wrap for each operation below, so every call of it anywhere in the
// executable passes through a recorder before reaching the stand-in. Recording is off until
// StartTrace. Linux test builds only.
//
// Traced: GetObjectA, HeapAlloc, HeapFree, CreateCompatibleDC, DeleteDC, CreateDIBSection,
// GetDIBits, CreateFileA, WriteFile, CloseHandle, DeleteFileA, SetLastError.
#pragma once

#include "platform.h"

#include <string>

namespace bmptest {

// Clears the record and starts recording.
void StartTrace();
// Stops recording and returns the calls, separated by spaces, each name followed by "!" when
// the call returned its failure value (SetLastError never fails).
std::string StopTrace();

// The next GetObjectA call fills its record with `bm` and succeeds, whatever the handle: a
// bitmap description the stand-in could not make for real (9 to 15 bits per pixel, sizes past
// 4 GiB, empty sizes).
void DescribeNextBitmapAs(const BITMAP& bm);

// The next successful GetDIBits call reports `extra` bytes more image size than it wrote: a
// read-back that claims more than the buffer it was given holds.
void GrowNextReadBackBy(DWORD extra);

// The next successful GetDIBits call fills each row's padding bytes (behind the row's pixel bits)
// with 0xFF: a read-back that leaves the padding as it found it in an uncleared buffer.
void DirtyNextReadBackPadding();

// The byte count of the last HeapAlloc call (recorded whether or not tracing is on).
SIZE_T LastHeapAllocSize();

} // namespace bmptest
