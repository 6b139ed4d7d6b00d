// Shared by the tests that run the built Morvanteline as a child process: a descriptor owner,
// reading a whole file, the sandbox's configuration and environment, starting and waiting for the
// child, and what a failure report of the runner must be.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// ---- A sandboxed run --------------------------------------------------------------------------
//
// A sandbox is a private root holding fonts/ (the run's only fonts), cache/, home/ and fonts.conf.

// The sandbox's fontconfig configuration: its font folder and its own cache, nothing else.
inline std::string SandboxFontsConf(const std::filesystem::path& root) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "  <dir>" +
           (root / "fonts").string() + "</dir>\n  <cachedir>" + (root / "cache").string() +
           "</cachedir>\n</fontconfig>\n";
}

// The environment of a run in the sandbox: its fonts.conf, home and cache, and the sanitizers'
// options of this process passed on.
inline std::vector<std::string> SandboxEnvironment(const std::filesystem::path& root) {
    std::vector<std::string> env = {
        "FONTCONFIG_FILE=" + (root / "fonts.conf").string(),
        "HOME=" + (root / "home").string(),
        "XDG_CACHE_HOME=" + (root / "cache").string(),
        "XDG_CONFIG_HOME=" + (root / "home").string(),
        "XDG_DATA_HOME=" + (root / "home").string(),
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    return env;
}

// A child process to start: its arguments (the program first), its whole environment, its
// working directory, the descriptors that become its standard streams, and what is done to it
// before the program starts.
struct ChildSpec {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string workDir;
    int in = -1;
    int out = -1;
    int err = -1;
    bool removeWorkDir = false; // the working directory is removed once the child is in it
    rlim_t fileSizeLimit = 0;   // RLIMIT_FSIZE (SIGXFSZ ignored); 0: none
    bool closeStderr = false;
};

// Starts the child; its process id, or -1 when it cannot be started (errno says why). A child
// that cannot set itself up ends with status 125, one whose program cannot run with 126.
inline pid_t Spawn(const ChildSpec& spec) {
    std::vector<std::string> args = spec.args;
    std::vector<std::string> env = spec.env;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const char* workDir = spec.workDir.c_str();

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // Only async-signal-safe calls from here on.
    if (chdir(workDir) != 0 || dup2(spec.in, 0) < 0 || dup2(spec.out, 1) < 0 ||
        dup2(spec.err, 2) < 0) {
        _exit(125);
    }
    if (spec.removeWorkDir && rmdir(workDir) != 0) {
        _exit(125);
    }
    if (spec.fileSizeLimit != 0) {
        signal(SIGXFSZ, SIG_IGN); // an ignored signal stays ignored across exec
        struct rlimit rl {};
        rl.rlim_cur = spec.fileSizeLimit;
        rl.rlim_max = spec.fileSizeLimit;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) {
            _exit(125);
        }
    }
    if (spec.closeStderr) {
        close(2);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
}

// How a run ended, and what it wrote to its standard streams.
struct RunResult {
    bool exited = false; // ended by exit (not by a signal)
    int status = -1;     // the exit status; -1 when ended by a signal
    int signal = 0;      // the signal that ended it; 0 when it exited
    std::string out;
    std::string err;
};

// Waits for the child and records how it ended in `result`.
inline void WaitFor(pid_t pid, RunResult& result) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// ---- Reports -----------------------------------------------------------------------------------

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
