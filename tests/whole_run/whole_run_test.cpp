// Whole-run faults through the real Morvanteline binary, run as a child process in a fresh
// working directory with a private fontconfig setup that names only the test font: the disk
// filling in the middle of the run, a file-size limit, the working directory removed while the
// run goes on, standard error closed. Every run must end by an ordinary exit with status 3 (never
// a signal), report the failing check (or nothing at all when standard error is closed), and
// leave under the output names only complete files.
#include "run_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using morv_test::Fd;
using morv_test::ReadFile;
using morv_test::RunResult;

namespace {

const char* const kOutputs[] = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"};
constexpr std::size_t kFileSize = 54 + 30 * 92; // a 30 x 30 24-bit BMP file

// Everything read from a descriptor until its end.
std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

std::string Report(const std::string& text, int occurrence) {
    const int line = morv_test::LineOfCheck(text, occurrence, MORV_RUNNER_SOURCE);
    EXPECT_NE(line, 0) << "no check " << text << " #" << occurrence << " in the runner";
    return morv_test::ExpectedReport(text, line);
}

// What is done to the child around its start.
struct Faults {
    bool closeStderr = false;
    rlim_t fileSizeLimit = 0;         // RLIMIT_FSIZE in the child (SIGXFSZ ignored); 0: none
    bool removeWorkDirMidRun = false; // once a1.bmp is written: the child stopped, remove, resume
    std::vector<std::string> wrapper; // e.g. valgrind and its options, before the binary
};

// A private root: fonts.conf naming only its font directory and cache, a home, a working
// directory, and a folder for logs.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "morv-whole-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
        root_ = pattern;
        for (const char* dir : {"fonts", "cache", "home", "work", "streams"}) {
            fs::create_directories(root_ / dir);
        }
        fs::copy_file(MORV_TEST_FONT, root_ / "fonts" / "Morvanteline.ttf");
        std::ofstream(root_ / "fonts.conf") << morv_test::SandboxFontsConf(root_);
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    fs::path work() const { return root_ / "work"; }

    RunResult Run(const Faults& faults) const {
        RunResult result;
        std::vector<std::string> args = faults.wrapper;
        args.push_back(MORV_BINARY);
        std::vector<std::string> env = morv_test::SandboxEnvironment(root_);
        env.push_back("PATH=/usr/bin:/bin");
        if (faults.removeWorkDirMidRun) {
            StopAfterTheFirstFile(env);
        }

        // The child's output streams are pipes, not files: a file-size limit must cut the
        // outputs only, never the report.
        int outPipe[2] = {-1, -1};
        int errPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return result;
        }
        Fd outRead(outPipe[0]);
        Fd errRead(errPipe[0]);
        Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));
        Fd out(outPipe[1]);
        Fd err(errPipe[1]);
        if (in.get() < 0 || out.get() < 0 || err.get() < 0) {
            ADD_FAILURE() << "cannot set up the child: " << std::strerror(errno);
            return result;
        }
        morv_test::ChildSpec child{std::move(args), std::move(env), work().string(),
                                   in.get(),        out.get(),      err.get()};
        child.fileSizeLimit = faults.fileSizeLimit;
        child.closeStderr = faults.closeStderr;
        const pid_t pid = morv_test::Spawn(child);
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return result;
        }
        close(out.release());
        close(err.release());
        // Both streams are drained while the child runs, so that it never blocks on them.
        std::string outText;
        std::string errText;
        std::thread drainOut([&] { outText = Drain(outRead.get()); });
        std::thread drainErr([&] { errText = Drain(errRead.get()); });
        if (!faults.removeWorkDirMidRun || RemoveWorkDirOnceTheFirstFileIsWritten(pid)) {
            morv_test::WaitFor(pid, result);
        } else {
            ADD_FAILURE() << "the child did not stop after its first file";
        }
        drainOut.join();
        drainErr.join();
        result.out = outText;
        result.err = errText;
        return result;
    }

    // The names in the working directory; none when it is gone.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(work(), ec)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Every file left is an output of the run, complete, and holds no report.
    void ExpectOnlyCompleteOutputs() const {
        const std::set<std::string> allowed(std::begin(kOutputs), std::end(kOutputs));
        for (const std::string& name : Files()) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(allowed.count(name) == 1) << "not an output name";
            struct stat st {};
            ASSERT_EQ(lstat((work() / name).c_str(), &st), 0);
            ASSERT_TRUE(S_ISREG(st.st_mode)) << "not a regular file";
            const std::string bytes = ReadFile(work() / name);
            ASSERT_EQ(bytes.size(), kFileSize) << "a half-written file";
            EXPECT_EQ(bytes.compare(0, 2, "BM"), 0);
            EXPECT_EQ(bytes.find("Assertion"), std::string::npos);
        }
    }

private:
    // The child stops itself right after it closes a1.bmp (a preloaded library; the sanitizers'
    // runtime told that it comes second on purpose).
    static void StopAfterTheFirstFile(std::vector<std::string>& env) {
        env.push_back("LD_PRELOAD=" MORV_STOP_AFTER_FIRST_FILE);
        const std::string order = "verify_asan_link_order=0";
        for (std::string& setting : env) {
            if (setting.rfind("ASAN_OPTIONS=", 0) == 0) {
                setting += ":" + order;
                return;
            }
        }
        env.push_back("ASAN_OPTIONS=" + order);
    }

    // Waits until the child has stopped after its first file, empties and removes the working
    // directory, and lets the child go on with SIGCONT. False when the child ended instead (it is
    // then reaped, and killed first if it was stopped for another reason).
    bool RemoveWorkDirOnceTheFirstFileIsWritten(pid_t pid) const {
        int status = 0;
        while (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGSTOP) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
            return false;
        }
        EXPECT_TRUE(fs::is_regular_file(work() / "a1.bmp"));
        EXPECT_FALSE(fs::exists(work() / "ka1.bmp")) << "the child went on past its first file";
        std::error_code ec;
        fs::remove_all(work(), ec);
        EXPECT_FALSE(fs::exists(work()));
        kill(pid, SIGCONT);
        return true;
    }

    fs::path root_;
};

void ExpectStatusThree(const RunResult& run) {
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "") << "nothing is ever written to standard output";
}

// ---- The disk filling mid-run -----------------------------------------------------------------

class DiskFull : public ::testing::TestWithParam<bool> {};

TEST_P(DiskFull, TheSecondFileOnAFullDeviceEndsTheRunAtItsCheck) {
    const bool closeStderr = GetParam();
    Sandbox sandbox;
    fs::create_symlink("/dev/full", sandbox.work() / "ka1.bmp");
    Faults faults;
    faults.closeStderr = closeStderr;
    const RunResult run = sandbox.Run(faults);
    ExpectStatusThree(run);
    EXPECT_EQ(run.err, closeStderr ? "" : Report("bOK", 2));
    // The first drawing is complete; the failed name is left without a file (the link is gone
    // with the failed write); nothing after it was started.
    EXPECT_EQ(sandbox.Files(), std::set<std::string>{"a1.bmp"});
    sandbox.ExpectOnlyCompleteOutputs();
}

INSTANTIATE_TEST_SUITE_P(StandardError, DiskFull, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Closed" : "Open"; });

// ---- A file-size limit ------------------------------------------------------------------------

// Limits that cut the first file at each of its four writes (the file header, the information
// header, the pixels) and one byte short of its end. Every output has the same size, so the first
// one is cut and the run ends at its check with no file left.
class FileSizeLimit : public ::testing::TestWithParam<rlim_t> {};

TEST_P(FileSizeLimit, CutsTheFirstFileWhichIsDeletedAndTheRunEndsAtItsCheck) {
    Sandbox sandbox;
    // A first, unlimited run writes fontconfig's cache, so that the limit cuts only the outputs
    // (fontconfig reports a cache it cannot write on standard error).
    ASSERT_EQ(sandbox.Run(Faults{}).status, 0);
    for (const char* name : kOutputs) {
        fs::remove(sandbox.work() / name);
    }
    Faults faults;
    faults.fileSizeLimit = GetParam();
    const RunResult run = sandbox.Run(faults);
    ExpectStatusThree(run);
    EXPECT_EQ(run.err, Report("bOK", 1));
    EXPECT_TRUE(sandbox.Files().empty()) << "a half-written file was left";
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Values(rlim_t{10}, rlim_t{14}, rlim_t{54}, rlim_t{1000},
                                           rlim_t{kFileSize - 1}));

// ---- The working directory removed while the run goes on ------------------------------------

class WorkDirRemoved : public ::testing::TestWithParam<bool> {};

TEST_P(WorkDirRemoved, ALaterFileCannotBeCreatedAndTheRunEndsAtItsCheck) {
    const bool closeStderr = GetParam();
    Sandbox sandbox;
    Faults faults;
    faults.removeWorkDirMidRun = true;
    faults.closeStderr = closeStderr;
    const RunResult run = sandbox.Run(faults);
    ExpectStatusThree(run);
    if (closeStderr) {
        EXPECT_EQ(run.err, "");
    } else {
        // The child stopped right after a1.bmp: ka1.bmp is the first file that cannot be made.
        EXPECT_EQ(run.err, Report("bOK", 2));
    }
    EXPECT_FALSE(fs::exists(sandbox.work()));
}

INSTANTIATE_TEST_SUITE_P(StandardError, WorkDirRemoved, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Closed" : "Open"; });

// ---- Standard error closed, with the disk full and a file-size limit together -----------------

TEST(StandardErrorClosed, NoReportReachesAnyFileWhateverFails) {
    Sandbox sandbox;
    fs::create_symlink("/dev/full", sandbox.work() / "a2.bmp");
    Faults faults;
    faults.closeStderr = true;
    const RunResult run = sandbox.Run(faults);
    ExpectStatusThree(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(sandbox.Files(), (std::set<std::string>{"a1.bmp", "ka1.bmp"}));
    sandbox.ExpectOnlyCompleteOutputs();
}

#ifdef MORV_VALGRIND
// ---- Memory checking of a successful run ------------------------------------------------------

// The whole check under valgrind's memcheck: no invalid access or use of uninitialised memory,
// and no definitely lost block (memory still reachable at the exit is not a leak to fix).
TEST(Memcheck, ASuccessfulRunHasNoErrorAndNoDefinitelyLostBlock) {
    Sandbox sandbox;
    Faults faults;
    faults.wrapper = {MORV_VALGRIND,
                      "--tool=memcheck",
                      "--error-exitcode=99",
                      "--leak-check=full",
                      "--show-leak-kinds=definite",
                      "--errors-for-leak-kinds=definite",
                      "--track-origins=yes",
                      "--log-file=" +
                          (sandbox.work().parent_path() / "streams" / "valgrind").string()};
    const RunResult run = sandbox.Run(faults);
    const std::string log = ReadFile(sandbox.work().parent_path() / "streams" / "valgrind");
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
    EXPECT_EQ(sandbox.Files(), std::set<std::string>(std::begin(kOutputs), std::end(kOutputs)));
    sandbox.ExpectOnlyCompleteOutputs();
}
#endif

} // namespace
