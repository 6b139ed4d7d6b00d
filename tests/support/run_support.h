// Shared by the tests that run the built Morvanteline as a child process: a descriptor owner,
// reading a whole file, and what a failure report of the runner must be.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace morv_test {

// Owns a file descriptor.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The line of the `occurrence`-th check (1-based) whose condition is `text` in the runner's
// source `source`, or 0 when there is none. Tests find line numbers here rather than writing them
// down, so an edit of the runner cannot leave them stale.
inline int LineOfCheck(const std::string& text, int occurrence, const char* source) {
    std::ifstream in(source);
    std::string line;
    const std::string wanted = "CHECK(" + text + ");";
    for (int number = 1; std::getline(in, line); ++number) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, std::string::npos, wanted) == 0 &&
            --occurrence == 0) {
            return number;
        }
    }
    return 0;
}

// Everything a failed check writes to standard error, byte for byte.
inline std::string ExpectedReport(const std::string& text, int line) {
    return "\r\nAssertion failed: " + text + ", file Morvanteline.cpp, line " +
           std::to_string(line) + "\r\n\r\nAbnormal program termination\r\n";
}

} // namespace morv_test
