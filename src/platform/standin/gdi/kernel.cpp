// Kernel operations: the process heap, string copy, files and the standard handles, and the
// start-up step that holds closed standard descriptors open on /dev/null.
#include "gdi/internal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {
namespace {

// ---- Operating-system errors ---------------------------------------------------------------

// errno values and the codes a Windows caller sees for them. ENOENT is refined by the caller
// that knows the path (file or path not found).
struct ErrnoCode {
    int err;
    DWORD code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_FILE_EXISTS},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_BUSY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_NOACCESS},
    {EIO, ERROR_WRITE_FAULT},
    {EPIPE, ERROR_NO_DATA},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
};

DWORD FromErrno(int err) {
    for (const ErrnoCode& e : kErrnoCodes) {
        if (e.err == err) {
            return e.code;
        }
    }
    return ERROR_GEN_FAILURE;
}

// The code for an operation on `path` that failed with `err`: a missing name whose directory
// exists is "file not found", one whose directory is missing "path not found".
DWORD PathError(const char* path, int err) {
    if (err != ENOENT) {
        return FromErrno(err);
    }
    std::string directory(path);
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back(); // "dir/name/" names "dir/name"
    }
    const std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    struct stat st {};
    return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                    : ERROR_PATH_NOT_FOUND;
}

// ---- Standard descriptors ------------------------------------------------------------------

struct StandardDescriptors {
    bool closedAtStart[3] = {false, false, false};
};

// Runs once, as early as possible: a standard descriptor that is closed is opened on /dev/null
// so that no file opened later (by this code, fontconfig or anyone) becomes descriptor 0, 1
// or 2; the fact that it was closed is remembered for GetStdHandle. SIGPIPE and SIGXFSZ, which
// have no counterpart on the platform, are ignored (unless someone already handles them) so that
// a write to a closed pipe or past the file-size limit fails with an error code instead of
// ending the process.
StandardDescriptors HoldStandardDescriptors() {
    StandardDescriptors s;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        s.closedAtStart[fd] = true;
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(signal, &ignore, nullptr);
        }
    }
    return s;
}

const StandardDescriptors& Standard() {
    static const StandardDescriptors s = HoldStandardDescriptors();
    return s;
}

// ---- File handles ---------------------------------------------------------------------------

struct File {
    int fd = -1;
    bool standard = false; // a standard handle: never closed by CloseHandle
    bool writable = false;
};

struct FileTable {
    std::unordered_map<std::uintptr_t, File> files;
    // Kernel handle values step by 4 from a base of their own, well apart from the graphics
    // handles and never reused.
    std::uintptr_t next = 0x2B000004;
    HANDLE standard[3] = {nullptr, nullptr, nullptr};

    HANDLE Add(const File& file) {
        const std::uintptr_t value = next;
        next += 4;
        files.emplace(value, file);
        return reinterpret_cast<HANDLE>(value);
    }
};

FileTable& TheFiles() {
    static FileTable table;
    return table;
}

// The file behind h, or null with ERROR_INVALID_HANDLE set.
File* LookupFile(HANDLE h) {
    FileTable& table = TheFiles();
    auto it = table.files.find(reinterpret_cast<std::uintptr_t>(h));
    if (h == nullptr || it == table.files.end()) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

// ---- Process heap ---------------------------------------------------------------------------

const HANDLE kProcessHeap = reinterpret_cast<HANDLE>(std::uintptr_t{0x2A000008});

// Requests beyond this are refused up front rather than handed to the allocator.
constexpr SIZE_T kMaxHeapBlock = SIZE_T{1} << 39;

std::unordered_set<void*>& TheBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

} // namespace

// Before the program's own static constructors (priority 101 is the earliest one allowed).
// fault.cpp refers to this function so that every program using the stand-in links it.
__attribute__((constructor(101))) void StandardDescriptorsAtStartUp() {
    Standard();
}

} // namespace standin

using namespace standin;

extern "C" {

LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
    return Guarded<LPSTR>(LPSTR{}, [&]() -> LPSTR {
        if (Faulted("lstrcpyA")) {
            return nullptr;
        }
        if (lpString1 == nullptr || lpString2 == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
        return lpString1;
    });
}

HANDLE GetProcessHeap(void) {
    return Guarded<HANDLE>(HANDLE{}, [&]() -> HANDLE {
        if (Faulted("GetProcessHeap")) {
            return nullptr;
        }
        return kProcessHeap;
    });
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    return Guarded<LPVOID>(LPVOID{}, [&]() -> LPVOID {
        if (Faulted("HeapAlloc")) {
            return nullptr;
        }
        if (hHeap != kProcessHeap) {
            SetError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (dwFlags != 0) {
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (dwBytes > kMaxHeapBlock) {
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // A zero-byte request still gets a distinct block, as on the platform.
        void* block = ::operator new(dwBytes == 0 ? 1 : dwBytes, std::nothrow);
        if (block == nullptr) {
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // A large block (an image buffer) is backed by huge pages where the system offers them on
        // request: touching it then costs one page fault per 2 MiB instead of one per 4 KiB. Only
        // the 2 MiB-aligned interior is advised; a refusal changes nothing but the speed.
        constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
        if (dwBytes >= 2 * kHugePage) {
            const auto start = reinterpret_cast<std::uintptr_t>(block);
            const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
            const std::uintptr_t last = (start + dwBytes) & ~(kHugePage - 1);
            if (last > first) {
                madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
            }
        }
        try {
            TheBlocks().insert(block);
        } catch (const std::bad_alloc&) {
            ::operator delete(block);
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return block;
    });
}

BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("HeapFree")) {
            return FALSE;
        }
        if (hHeap != kProcessHeap) {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (dwFlags != 0) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (lpMem == nullptr) {
            return TRUE;
        }
        if (TheBlocks().erase(lpMem) == 0) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ::operator delete(lpMem);
        return TRUE;
    });
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        (void)dwShareMode;          // not enforceable on POSIX
        (void)lpSecurityAttributes; // descriptors are never inherited: see O_CLOEXEC below
        (void)hTemplateFile;
        if (Faulted("CreateFileA")) {
            return INVALID_HANDLE_VALUE;
        }
        if (lpFileName == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        if (*lpFileName == '\0') {
            SetError(ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        const bool read = (dwDesiredAccess & GENERIC_READ) != 0;
        const bool write = (dwDesiredAccess & GENERIC_WRITE) != 0;
        int flags = O_CLOEXEC | O_NOCTTY | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
        if ((dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0) {
            flags |= O_DSYNC;
        }
        bool truncate = false;
        bool create = false;
        switch (dwCreationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            create = truncate = true;
            break;
        case OPEN_ALWAYS:
            create = true;
            break;
        case OPEN_EXISTING:
            break;
        case TRUNCATE_EXISTING:
            truncate = true;
            flags |= O_TRUNC;
            break;
        default:
            SetError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        if (truncate && !write) {
            SetError(ERROR_ACCESS_DENIED); // truncating needs write access
            return INVALID_HANDLE_VALUE;
        }

        const mode_t mode = 0666; // less the umask
        int fd = -1;
        bool existed = false;
        if (create) {
            // Create it exclusively first, so that whether the file existed is known exactly.
            fd = open(lpFileName, flags | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno == EEXIST) {
                existed = true;
                fd = open(lpFileName, flags | (truncate ? O_TRUNC : 0));
                if (fd < 0 && errno == ENOENT) {
                    // Removed in between, or a dangling symbolic link: create through it.
                    existed = false;
                    fd = open(lpFileName, flags | O_CREAT | (truncate ? O_TRUNC : 0), mode);
                }
            }
        } else {
            fd = open(lpFileName, flags, mode);
        }
        if (fd < 0) {
            SetError(PathError(lpFileName, errno));
            return INVALID_HANDLE_VALUE;
        }
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            close(fd); // a directory is not a file, as on the platform
            SetError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE handle = nullptr;
        try {
            handle = TheFiles().Add(File{fd, false, write});
        } catch (const std::bad_alloc&) {
            close(fd);
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        if (create) {
            SetError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        }
        return handle;
    });
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("WriteFile")) {
            if (lpNumberOfBytesWritten != nullptr) {
                *lpNumberOfBytesWritten = 0;
            }
            return FALSE;
        }
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = 0;
        }
        const File* file = LookupFile(hFile);
        if (file == nullptr) {
            return FALSE;
        }
        if (lpOverlapped != nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (lpBuffer == nullptr && nNumberOfBytesToWrite > 0) {
            SetError(ERROR_NOACCESS);
            return FALSE;
        }
        if (!file->writable) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // Short writes are continued until the whole count is written or the system reports an
        // error; what was written before the error is reported in the count.
        const auto* bytes = static_cast<const BYTE*>(lpBuffer);
        DWORD done = 0;
        while (done < nNumberOfBytesToWrite) {
            const ssize_t n = write(file->fd, bytes + done, nNumberOfBytesToWrite - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                SetError(n == 0 ? ERROR_WRITE_FAULT : FromErrno(errno));
                if (lpNumberOfBytesWritten != nullptr) {
                    *lpNumberOfBytesWritten = done;
                }
                return FALSE;
            }
            done += static_cast<DWORD>(n);
        }
        if (lpNumberOfBytesWritten != nullptr) {
            *lpNumberOfBytesWritten = done;
        }
        return TRUE;
    });
}

BOOL CloseHandle(HANDLE hObject) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("CloseHandle")) {
            return FALSE;
        }
        File* file = LookupFile(hObject);
        if (file == nullptr) {
            return FALSE;
        }
        if (file->standard) {
            return TRUE; // the descriptor stays open and the handle stays valid
        }
        const int fd = file->fd;
        TheFiles().files.erase(reinterpret_cast<std::uintptr_t>(hObject));
        // The descriptor is released whatever close reports (retrying could close a reused one).
        if (close(fd) != 0 && errno != EINTR) {
            SetError(FromErrno(errno));
            return FALSE;
        }
        return TRUE;
    });
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    return Guarded<BOOL>(BOOL{FALSE}, [&]() -> BOOL {
        if (Faulted("DeleteFileA")) {
            return FALSE;
        }
        if (lpFileName == nullptr) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (*lpFileName == '\0') {
            SetError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
        if (unlink(lpFileName) != 0) {
            SetError(PathError(lpFileName, errno));
            return FALSE;
        }
        return TRUE;
    });
}

HANDLE GetStdHandle(DWORD nStdHandle) {
    return Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
        if (Faulted("GetStdHandle")) {
            return INVALID_HANDLE_VALUE;
        }
        int fd = -1;
        if (nStdHandle == STD_INPUT_HANDLE) {
            fd = 0;
        } else if (nStdHandle == STD_OUTPUT_HANDLE) {
            fd = 1;
        } else if (nStdHandle == STD_ERROR_HANDLE) {
            fd = 2;
        } else {
            SetError(ERROR_INVALID_HANDLE);
            return INVALID_HANDLE_VALUE;
        }
        if (Standard().closedAtStart[fd]) {
            return nullptr;
        }
        FileTable& table = TheFiles();
        HANDLE& handle = table.standard[fd];
        if (handle == nullptr) {
            try {
                handle = table.Add(File{fd, true, fd != 0});
            } catch (const std::bad_alloc&) {
                SetError(ERROR_NOT_ENOUGH_MEMORY);
                return INVALID_HANDLE_VALUE;
            }
        }
        return handle;
    });
}

} // extern "C"
