// Preloaded into the check by the whole-run tests: the process stops itself (SIGSTOP) right after
// it closes its first output, a1.bmp, so that the test changes the working directory between that
// file and the next one whatever the machine's load; SIGCONT lets it go on.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    bool first = false;
    if (length >= 7) {
        target[length] = '\0';
        first = std::strcmp(target + length - 7, "/a1.bmp") == 0;
    }
    const int closed = next(fd);
    if (first) {
        raise(SIGSTOP);
    }
    return closed;
}
