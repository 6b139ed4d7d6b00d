/*
 * Passes each wrapped platform call on to the real operation and, while recording, appends its
 * name and outcome to one shared string. Between StartTrace and StopTrace that string grows in
 * call order, which lets a test compare it with a literal. Separate one-shot settings change what
 * the next suitable GetObjectA or GetDIBits call delivers, and they work whether or not recording
 * is on. All this state is plain process-wide data without locking, so traced calls must come from
 * one thread at a time; a forked child works on its own copy.
 */
#include "call_trace.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bmptest {
namespace {

bool recording = false;
std::string trace;
bool describeNext = false;
BITMAP nextDescription{};
SIZE_T lastHeapAllocSize = 0;
// Zero means that nothing is armed.
DWORD growNextReadBack = 0;
bool dirtyNextPadding = false;

// The blank goes before every name but the first, so there is none at the end: a good GetObjectA
// and a failed HeapAlloc give "GetObjectA HeapAlloc!".
void Record(const char* name, bool ok) {
    if (!recording) {
        return;
    }
    if (!trace.empty()) {
        trace += ' ';
    }
    trace += name;
    if (!ok) {
        trace += '!';
    }
}

} // namespace

// Armed one-shot settings are left alone, so a test may arm them before it starts the trace.
void StartTrace() {
    trace.clear();
    recording = true;
}

std::string StopTrace() {
    recording = false;
    return trace;
}

void DescribeNextBitmapAs(const BITMAP& bm) {
    // Kept as a copy, so the caller's record may be a temporary. Arming again before the call
    // replaces the earlier description.
    nextDescription = bm;
    describeNext = true;
}

void GrowNextReadBackBy(DWORD extra) {
    growNextReadBack = extra;
}

void DirtyNextReadBackPadding() {
    dirtyNextPadding = true;
}

SIZE_T LastHeapAllocSize() {
    return lastHeapAllocSize;
}

} // namespace bmptest

using bmptest::Record;

// The real operations (the linker's names for the stand-in's definitions) and their wrappers.
extern "C" {

// The linker matches these by symbol name, so they need C linkage, and their signatures must agree
// with the wrapped operations.
int __real_GetObjectA(HANDLE h, int c, LPVOID pv);
LPVOID __real_HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
BOOL __real_HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
HDC __real_CreateCompatibleDC(HDC hdc);
BOOL __real_DeleteDC(HDC hdc);
HBITMAP __real_CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset);
int __real_GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     BITMAPINFO* lpbmi, UINT usage);
HANDLE __real_CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL __real_WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped);
BOOL __real_CloseHandle(HANDLE hObject);
BOOL __real_DeleteFileA(LPCSTR lpFileName);
void __real_SetLastError(DWORD dwErrCode);

int __wrap_GetObjectA(HANDLE h, int c, LPVOID pv) {
    // A null or too small buffer leaves the description armed for a later call. When it is used,
    // the real operation is skipped, so the handle is never looked at.
    if (bmptest::describeNext && pv != nullptr && c >= static_cast<int>(sizeof(BITMAP))) {
        bmptest::describeNext = false;
        std::memcpy(pv, &bmptest::nextDescription, sizeof(BITMAP));
        Record("GetObjectA", true);
        return sizeof(BITMAP);
    }
    const int result = __real_GetObjectA(h, c, pv);
    Record("GetObjectA", result != 0);
    return result;
}

LPVOID __wrap_HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    // Stored before the call, so the size of a refused request is known as well; the tests of
    // accepted sizes make the allocation fail and rely on this.
    bmptest::lastHeapAllocSize = dwBytes;
    LPVOID result = __real_HeapAlloc(hHeap, dwFlags, dwBytes);
    Record("HeapAlloc", result != nullptr);
    return result;
}

BOOL __wrap_HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    const BOOL result = __real_HeapFree(hHeap, dwFlags, lpMem);
    Record("HeapFree", result != FALSE);
    return result;
}

HDC __wrap_CreateCompatibleDC(HDC hdc) {
    HDC result = __real_CreateCompatibleDC(hdc);
    Record("CreateCompatibleDC", result != nullptr);
    return result;
}

BOOL __wrap_DeleteDC(HDC hdc) {
    const BOOL result = __real_DeleteDC(hdc);
    Record("DeleteDC", result != FALSE);
    return result;
}

HBITMAP __wrap_CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset) {
    HBITMAP result = __real_CreateDIBSection(hdc, pbmi, usage, ppvBits, hSection, offset);
    Record("CreateDIBSection", result != nullptr);
    return result;
}

int __wrap_GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     BITMAPINFO* lpbmi, UINT usage) {
    const int result = __real_GetDIBits(hdc, hbm, start, cLines, lpvBits, lpbmi, usage);
    // A call without a pixel buffer has no padding to fill and leaves the setting armed.
    if (result > 0 && lpvBits != nullptr && bmptest::dirtyNextPadding) {
        bmptest::dirtyNextPadding = false;
        const BITMAPINFOHEADER& h = lpbmi->bmiHeader;
        // Bytes that hold pixel bits, against the padded row below: nine pixels at 1 bpp give 2
        // and 4, so bytes 2 and 3 of each row are filled.
        const std::size_t pixels = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 7) / 8;
        const std::size_t row = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
        auto* bytes = static_cast<std::uint8_t*>(lpvBits);
        // GetDIBits returns the number of rows it copied, so only rows actually delivered are
        // touched.
        for (int y = 0; y < result; ++y) {
            std::memset(bytes + static_cast<std::size_t>(y) * row + pixels, 0xFF, row - pixels);
        }
    }
    // Changes only the size in the caller's header, after the real call has succeeded; the pixel
    // buffer is not touched. Unlike the padding setting, it is also used up by a call without a
    // buffer.
    if (result != 0 && bmptest::growNextReadBack != 0) {
        lpbmi->bmiHeader.biSizeImage += bmptest::growNextReadBack;
        bmptest::growNextReadBack = 0;
    }
    Record("GetDIBits", result != 0);
    return result;
}

HANDLE __wrap_CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    HANDLE result =
        __real_CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                           dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
    // This operation signals failure with INVALID_HANDLE_VALUE, not with null.
    Record("CreateFileA", result != INVALID_HANDLE_VALUE);
    return result;
}

BOOL __wrap_WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) {
    const BOOL result = __real_WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite,
                                         lpNumberOfBytesWritten, lpOverlapped);
    // The mark follows the return value alone; the number of bytes written does not appear in the
    // trace.
    Record("WriteFile", result != FALSE);
    return result;
}

BOOL __wrap_CloseHandle(HANDLE hObject) {
    const BOOL result = __real_CloseHandle(hObject);
    Record("CloseHandle", result != FALSE);
    return result;
}

BOOL __wrap_DeleteFileA(LPCSTR lpFileName) {
    const BOOL result = __real_DeleteFileA(lpFileName);
    Record("DeleteFileA", result != FALSE);
    return result;
}

void __wrap_SetLastError(DWORD dwErrCode) {
    __real_SetLastError(dwErrCode);
    // The code itself is not recorded, so a test has to check it through GetLastError.
    Record("SetLastError", true);
}

} // extern "C"
