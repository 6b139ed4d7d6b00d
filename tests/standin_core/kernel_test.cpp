// Kernel operations: process heap, string copy, files and their error codes under real faults,
// and the standard handles.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. RunProbe passes it to posix_spawn so that the
// probe inherits the environment.
extern char** environ;

namespace standin_test {
namespace {

namespace fs = std::filesystem;

// ---- Heap and strings -----------------------------------------------------------------------

TEST_F(StandinTest, HeapHandsOutBlocksAndTakesBackOnlyItsOwn) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* block = static_cast<BYTE*>(HeapAlloc(heap, 0, 4096));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 4096); // the whole block is usable
    // A request for zero bytes still yields a distinct, non-null block, which has to be freed like
    // any other.
    void* empty = HeapAlloc(heap, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, static_cast<void*>(block));

    // The address of a local variable is valid memory but was never handed out by the heap, so
    // freeing it must be refused.
    int onTheStack = 0;
    EXPECT_FALSE(HeapFree(heap, 0, &onTheStack));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The wrong heap handle is reported with a different code from a wrong block, and the refusal
    // leaves `block` allocated, which is why the free below still succeeds.
    EXPECT_FALSE(HeapFree(reinterpret_cast<HANDLE>(0x1234), 0, block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_TRUE(HeapFree(heap, 0, block));
    SetLastError(0);
    EXPECT_FALSE(HeapFree(heap, 0, block)) << "a block is freed once";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(HeapFree(heap, 0, empty));
    // Freeing null counts as success, as with free().
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
}

TEST_F(StandinTest, HeapRefusesWhatItCannotGive) {
    HANDLE heap = GetProcessHeap();
    // The three refusals are told apart by their codes: a size that cannot be met, a missing heap,
    // and a flag value the heap does not accept. The last two ask for only 16 bytes, so size is
    // not the reason.
    EXPECT_EQ(HeapAlloc(heap, 0, SIZE_MAX), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(HeapAlloc(heap, 0x1000, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(StandinTest, StringCopyCopiesTheTerminatorAndRefusesNull) {
    char face[8];
    // The filler makes stray writes visible. Copying "@Ab" writes three characters and the
    // terminator, so the last four bytes must still be 'x'.
    std::memset(face, 'x', sizeof face);
    EXPECT_EQ(lstrcpyA(face, "@Ab"), face);
    EXPECT_EQ(std::memcmp(face, "@Ab\0xxxx", sizeof face), 0);
    EXPECT_EQ(lstrcpyA(face, ""), face);
    EXPECT_EQ(face[0], '\0');
    EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(lstrcpyA(face, nullptr), nullptr);
}

// ---- Files ----------------------------------------------------------------------------------

// What the descriptor open on `path` in this process was opened with (/proc/self/fdinfo), or -1.
long OpenFlagsOf(const std::string& path) {
    // Stays -1 when no descriptor matches, which callers use as the sign that the file is closed.
    // If several match, the last one visited wins.
    long flags = -1;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The link text is the resolved path, so `path` must be absolute and free of symbolic
        // links to match. A link that cannot be read gives an empty path through the error_code
        // overload and is passed over instead of throwing.
        if (fs::read_symlink(entry.path(), ec) == path) {
            std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
            std::string key;
            while (info >> key) {
                if (key == "flags:") {
                    // The kernel prints this field in octal; read as decimal, the bits would not
                    // line up with the O_ constants.
                    info >> std::oct >> flags;
                }
            }
        }
    }
    return flags;
}

class FileTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and it holds the real directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "standin_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir_, ec);
        StandinTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static void WriteText(const std::string& path, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, so the content
        // is on file before the next call opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        // A missing file and an empty one both come back as "", so callers that care about the
        // difference must check existence separately.
        s << in.rdbuf();
        return s.str();
    }
    // Fixes the arguments the tests do not vary: read sharing, no security attributes and no
    // template file. The path is a string, so a null path has to be tested through CreateFileA
    // directly.
    static HANDLE Open(const std::string& path, DWORD access, DWORD disposition,
                       DWORD flags = FILE_ATTRIBUTE_NORMAL) {
        return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags,
                           nullptr);
    }
    static void Write(HANDLE h, const std::string& text) {
        DWORD written = 12345;
        // A fatal failure here leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        EXPECT_EQ(written, text.size());
    }

    fs::path dir_;
};

TEST_F(FileTest, AlwaysCreateCreatesOrTruncatesAndSaysWhich) {
    const std::string path = Path("out.bmp");
    // A non-zero starting value, so the zero expected below must have been stored by the
    // successful open.
    SetLastError(77);
    HANDLE h = Open(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u) << "a new file";
    Write(h, "a long first content");
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText(path), "a long first content");

    // Now the start is zero, because the expected code is non-zero. The open succeeds and still
    // sets ERROR_ALREADY_EXISTS, so a non-zero code alone does not mean failure.
    SetLastError(0);
    h = Open(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Read while the handle is still open and before any write, so the emptiness comes from the
    // open itself.
    EXPECT_EQ(ReadText(path), "") << "truncated on creation";
    Write(h, "short");
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText(path), "short");
}

TEST_F(FileTest, OtherDispositions) {
    const std::string path = Path("f");
    WriteText(path, "kept");
    // OPEN_ALWAYS reports an existing file with the same code as CREATE_ALWAYS but must keep its
    // content.
    SetLastError(0);
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText(path), "kept");

    h = Open(path, GENERIC_WRITE, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText(path), "");

    SetLastError(77);
    h = Open(Path("g"), GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(fs::exists(Path("g")));
}

TEST_F(FileTest, FailuresGiveTheCodesAWindowsCallerSees) {
    WriteText(Path("existing"), "x");
    // A link that points to itself can never be resolved, which gives the case for
    // ERROR_CANT_RESOLVE_FILENAME.
    fs::create_symlink(Path("loop"), Path("loop"));
    struct Case {
        std::string path;
        DWORD access, disposition, error;
    };
    // Longer than the 255 bytes that common Linux file systems allow for one name.
    const std::string longName(300, 'n');
    // A missing directory, or a plain file used as one, gives "path not found", while a missing
    // last component gives "file not found". CREATE_ALWAYS with read access only is refused
    // because truncating needs write access. Dispositions 0 and 6 lie just outside the valid range
    // of 1 to 5.
    const Case cases[] = {
        {Path("missing/out.bmp"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {Path("missing/out.bmp"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {Path("existing/out.bmp"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {Path("absent"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {Path("absent"), GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND},
        {Path("existing"), GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {dir_.string(), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {dir_.string(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {Path("existing"), GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {Path(longName), GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILENAME_EXCED_RANGE},
        {Path("loop"), GENERIC_READ, OPEN_EXISTING, ERROR_CANT_RESOLVE_FILENAME},
        {"", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {Path("x"), GENERIC_WRITE, 0, ERROR_INVALID_PARAMETER},
        {Path("x"), GENERIC_WRITE, 6, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " disposition " + std::to_string(c.disposition));
        SetLastError(0);
        EXPECT_EQ(Open(c.path, c.access, c.disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The two cases with a bad disposition must be refused before anything is created on disk.
    EXPECT_FALSE(fs::exists(Path("x")));
    EXPECT_EQ(ReadText(Path("existing")), "x") << "a refused creation leaves the file alone";
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileTest, FullDeviceFailsTheWriteWithDiskFull) {
    // /dev/full is a Linux device that opens normally but answers writes with "no space left", so
    // a full disk can be tested without filling one.
    HANDLE h = Open("/dev/full", GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char data[64] = {};
    DWORD written = 12345;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(h, data, sizeof data, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    // The count is reset from its marker value, so a caller that looks only at the count does not
    // take the data as written.
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileTest, ClosedPipeFailsTheWriteInsteadOfEndingTheProcess) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Opening the /proc entry gives the handle a descriptor of its own on the pipe's write end. It
    // must happen before the closes below, because the path names fds[1].
    HANDLE h = Open("/proc/self/fd/" + std::to_string(fds[1]), GENERIC_WRITE, OPEN_EXISTING);
    // With the only read end gone, a write raises SIGPIPE, whose default action ends the process.
    // Reaching the next checks therefore shows the signal was suppressed or ignored.
    close(fds[0]);
    close(fds[1]);
    // Checked only after both closes, so a failed open does not leak the pipe's descriptors.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetLastError(0);
    // The count pointer may be null when no OVERLAPPED is given.
    EXPECT_FALSE(WriteFile(h, "x", 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileTest, WriteThroughAndCloseOnExecReachTheDescriptor) {
    for (const bool through : {true, false}) {
        const std::string path = Path(through ? "through" : "buffered");
        HANDLE h = Open(path, GENERIC_WRITE, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | (through ? FILE_FLAG_WRITE_THROUGH : 0));
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // The flags can only be looked up while the handle is open, since the search goes through
        // this process's live descriptors.
        const long flags = OpenFlagsOf(path);
        ASSERT_NE(flags, -1);
        // Compared in both directions: the bit must be set with FILE_FLAG_WRITE_THROUGH and clear
        // without it.
        EXPECT_EQ((flags & O_DSYNC) != 0, through) << std::oct << flags;
        // Close-on-exec is expected in both modes, so programs started later do not inherit the
        // file.
        EXPECT_NE(flags & O_CLOEXEC, 0) << std::oct << flags;
        EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
        EXPECT_TRUE(CloseHandle(h));
        EXPECT_EQ(OpenFlagsOf(path), -1) << "closed";
    }
}

// In a child process: writes 1000 bytes under a 100-byte file-size limit and reports the
// outcome on standard error.
[[noreturn]] void WriteOverTheSizeLimit(const std::string& path) {
    rlimit limit{};
    // The limit covers the whole process, and an unprivileged process cannot raise a lowered hard
    // limit again, so this must not run in the test process itself.
    limit.rlim_cur = limit.rlim_max = 100;
    setrlimit(RLIMIT_FSIZE, &limit);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_WRITE_THROUGH, nullptr);
    // The file can take the first 100 of these 1000 bytes; the rest is refused. The call therefore
    // fails as a whole yet reports written=100.
    const std::string data(1000, 'd');
    DWORD written = 0;
    const BOOL ok = WriteFile(h, data.data(), 1000, &written, nullptr);
    // EXPECT_EXIT matches this text, so its wording must stay in step with the pattern in the test
    // below.
    std::fprintf(stderr, "ok=%d error=%lu written=%lu\n", ok,
                 static_cast<unsigned long>(GetLastError()), static_cast<unsigned long>(written));
    std::exit(0);
}

TEST_F(FileTest, FileSizeLimitFailsTheWriteWithFileTooLarge) {
    // Ending by status 0 also shows that exceeding the limit raised no signal.
    EXPECT_EXIT(WriteOverTheSizeLimit(Path("limited")), ::testing::ExitedWithCode(0),
                "ok=0 error=223 written=100");
}

TEST_F(FileTest, WriteAndCloseRefuseBadHandles) {
    HANDLE closed = Open(Path("closed"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(CloseHandle(closed));
    // A live handle of another kind, to show that being valid is not enough: the file calls must
    // check the kind as well.
    Obj<HBRUSH> brush(CreateSolidBrush(0));
    // Covers null, the invalid marker, an already closed file, live handles of two other kinds and
    // a value that no call here returned.
    const HANDLE bad[] = {nullptr,     INVALID_HANDLE_VALUE, closed,
                          brush.get(), GetProcessHeap(),     reinterpret_cast<HANDLE>(0x2B000000)};
    for (HANDLE h : bad) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        DWORD written = 12345;
        SetLastError(0);
        EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The count is reset even when the handle is refused before any writing starts.
        EXPECT_EQ(written, 0u);
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(FileTest, WriteChecksItsArguments) {
    WriteText(Path("read"), "r");
    HANDLE reading = Open(Path("read"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    // The handle is valid but lacks write access, so the code is "access denied" and not "invalid
    // handle".
    EXPECT_FALSE(WriteFile(reading, "x", 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(reading));
    EXPECT_EQ(ReadText(Path("read")), "r");

    HANDLE h = Open(Path("w"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 12345;
    // A null buffer is acceptable as long as the length is zero; with a length of 4, the next call
    // must fail without reading from it.
    EXPECT_TRUE(WriteFile(h, nullptr, 0, &written, nullptr)) << "nothing to write";
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(WriteFile(h, nullptr, 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
    // Serves only to supply a non-null, suitably aligned pointer. Passing one at all is what gets
    // the write refused.
    alignas(8) char overlapped[32] = {};
    EXPECT_FALSE(WriteFile(h, "x", 1, nullptr, reinterpret_cast<OVERLAPPED*>(overlapped)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(CloseHandle(h));
    // Shows that none of the refused writes left a byte in the file.
    EXPECT_EQ(ReadText(Path("w")), "");
}

TEST_F(FileTest, DeleteRemovesFilesOnlyAndReportsWhy) {
    WriteText(Path("victim"), "v");
    EXPECT_TRUE(DeleteFileA(Path("victim").c_str()));
    EXPECT_FALSE(fs::exists(Path("victim")));
    struct Case {
        std::string path;
        DWORD error;
    };
    // The first case relies on the deletion above: the name is gone but its directory exists, so
    // the code is "file not found". In the second the directory itself is missing, which gives
    // "path not found".
    const Case cases[] = {
        {Path("victim"), ERROR_FILE_NOT_FOUND},
        {Path("missing/victim"), ERROR_PATH_NOT_FOUND},
        {dir_.string(), ERROR_ACCESS_DENIED},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(c.path.c_str()));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refused deletion of the directory really left it in place.
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Standard handles -----------------------------------------------------------------------

TEST_F(StandinTest, StandardHandlesAreStableAndSurviveClosing) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_NE(err, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), err);
    EXPECT_TRUE(CloseHandle(err));
    DWORD written = 12345;
    // A zero-length write checks that the handle is still accepted without putting anything into
    // the test's output.
    EXPECT_TRUE(WriteFile(err, "", 0, &written, nullptr)) << "still usable after CloseHandle";
    // F_GETFD returns -1 for a closed descriptor. Zero also means that close-on-exec is not set,
    // so child processes keep their standard error.
    EXPECT_EQ(fcntl(2, F_GETFD), 0) << "descriptor 2 still open";
    EXPECT_EQ(GetStdHandle(5), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Runs the probe with the given standard descriptors closed; returns its report line.
std::string RunProbe(const std::vector<int>& closedDescriptors, const std::string& file) {
    int out[2];
    // Close-on-exec keeps both original pipe ends out of the probe. Only the copy made by dup2
    // below survives the exec, because dup2 clears the flag on the new descriptor.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : closedDescriptors) {
        // The actions run in the order they were added, so these closes come after the pipe is
        // placed on descriptor 1. Listing 1 here would cut off the report.
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::string program = STANDIN_STDIO_PROBE;
    // argv needs non-const pointers and a closing null. `program` and `file` both outlive the
    // spawn call, so the pointers stay valid.
    char* argv[] = {program.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Must happen before the read loop: while the parent holds a write end, read never sees the
    // end of the data and would wait for ever.
    close(out[1]);
    std::string report;
    char buffer[512];
    ssize_t n = 0;
    // The pipe is drained before waitpid, since a probe blocked on a full pipe would never exit.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // `pid` is meaningful only after a successful spawn, so the short circuit keeps waitpid away
    // from it otherwise.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return "spawn failed";
    }
    // Death by a signal and a non-zero exit both become text in place of the report, so the
    // caller's assertion fails and prints the raw status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "probe ended with status " + std::to_string(status);
    }
    return report;
}

TEST_F(FileTest, StandardDescriptorsClosedAtStartAreHeldAndReportedAbsent) {
    const std::string file = Path("probe.out");
    // Descriptors 0 and 2 closed: both held on /dev/null, the new file is not one of them, the
    // standard error handle is absent and writing to it fails.
    std::string report = RunProbe({0, 2}, file);
    // regex_match has to cover the whole report, including the newline. The 6 is
    // ERROR_INVALID_HANDLE, and the one captured group is the descriptor of the new file.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report, match,
                                 std::regex("in=null err=null fd0=/dev/null fd2=/dev/null "
                                            "file_fd=([0-9]+) write_err=6\n")))
        << report;
    // open hands out the lowest free number, so with 0 left unoccupied the file would have landed
    // on it. A value above 2 shows the standard slots were filled first.
    EXPECT_GT(std::stoi(match[1].str()), 2) << report;

    // Nothing closed: the handles are there and the write succeeds.
    report = RunProbe({}, file);
    EXPECT_NE(report.find("err=set"), std::string::npos) << report;
    EXPECT_NE(report.find("write_err=0"), std::string::npos) << report;
}

} // namespace
} // namespace standin_test
