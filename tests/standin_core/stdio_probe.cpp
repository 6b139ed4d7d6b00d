// Started by the kernel tests with some standard descriptors closed. Prints one line on standard
// output describing what the stand-in made of them:
//   in=<null|set> err=<null|set> fd0=<target> fd2=<target> file_fd=<n> write_err=<code>
// where fdN is what descriptor N refers to, file_fd the descriptor of a file created with
// CreateFileA (argv[1]), and write_err the last-error code of a write to the standard error
// handle (0 when it succeeded).
#include "platform.h"

#include <cstdio>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace {

std::string Target(const std::string& link) {
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? "closed" : std::string(buffer, static_cast<std::size_t>(n));
}

// The descriptor that refers to `path`, or -1.
int DescriptorOf(const std::string& path) {
    int found = -1;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && Target("/proc/self/fd/" + name) == path) {
                found = std::stoi(name);
            }
        }
        closedir(dir);
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 3;
    }
    const int fileFd = DescriptorOf(argv[1]);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    SetLastError(0);
    const char text[] = "probe\n";
    WriteFile(err, text, sizeof text - 1, nullptr, nullptr);
    const DWORD writeError = GetLastError();
    std::printf("in=%s err=%s fd0=%s fd2=%s file_fd=%d write_err=%lu\n",
                GetStdHandle(STD_INPUT_HANDLE) == nullptr ? "null" : "set",
                err == nullptr ? "null" : "set", Target("/proc/self/fd/0").c_str(),
                Target("/proc/self/fd/2").c_str(), fileFd, static_cast<unsigned long>(writeError));
    CloseHandle(file);
    DeleteFileA(argv[1]);
    return 0;
}
