// The whole check, end to end: the built Morvanteline runs as a child process in a fresh working
// directory, with a private fontconfig setup that names only the test's own font directory, so
// that no test depends on the fonts of the machine. Its files are decoded with Pillow, a decoder
// the project did not write.
#include "run_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using morv_test::ExpectedReport;
using morv_test::Fd;
using morv_test::ReadFile;
using morv_test::RunResult;

namespace {

int LineOfCheck(const std::string& text, int occurrence) {
    return morv_test::LineOfCheck(text, occurrence, MORV_RUNNER_SOURCE);
}

const char* const kCaseFiles[] = {"a1.bmp", "ka1.bmp", "a2.bmp", "ka2.bmp"};

// ---- Small owners ------------------------------------------------------------------------------

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "morv-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ---- Running the check
// ---------------------------------------------------------------------------

struct RunOptions {
    const char* binary = MORV_BINARY;
    std::vector<std::string> args;
    bool closeStderr = false;
    bool removeWorkDir = false;   // the working directory is removed after the child enters it
    std::vector<std::string> env; // more NAME=VALUE entries for the child's environment
};

// A sandbox: a fonts.conf naming only its own font directory and cache, a home of its own, and a
// fresh working directory.
class Sandbox {
public:
    explicit Sandbox(const std::vector<std::string>& fonts) {
        fs::create_directories(fontDir());
        fs::create_directories(root_.path() / "cache");
        fs::create_directories(root_.path() / "home");
        fs::create_directories(workDir());
        fs::create_directories(root_.path() / "streams");
        for (const auto& font : fonts) {
            fs::copy_file(font, fontDir() / fs::path(font).filename());
        }
        WriteFile(root_.path() / "fonts.conf", morv_test::SandboxFontsConf(root_.path()));
    }

    fs::path fontDir() const { return root_.path() / "fonts"; }
    fs::path workDir() const { return root_.path() / "work"; }

    RunResult Run(const RunOptions& options = {}) const {
        const fs::path outPath = root_.path() / "streams" / "stdout";
        const fs::path errPath = root_.path() / "streams" / "stderr";
        RunResult result;

        std::vector<std::string> env = morv_test::SandboxEnvironment(root_.path());
        env.insert(env.end(), options.env.begin(), options.env.end());
        std::vector<std::string> args = {options.binary};
        args.insert(args.end(), options.args.begin(), options.args.end());

        Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));
        Fd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        Fd err(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (in.get() < 0 || out.get() < 0 || err.get() < 0) {
            ADD_FAILURE() << "cannot open the child's streams";
            return result;
        }
        morv_test::ChildSpec child{std::move(args), std::move(env), workDir().string(),
                                   in.get(),        out.get(),      err.get()};
        child.removeWorkDir = options.removeWorkDir;
        child.closeStderr = options.closeStderr;
        const pid_t pid = morv_test::Spawn(child);
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return result;
        }
        morv_test::WaitFor(pid, result);
        result.out = ReadFile(outPath);
        result.err = ReadFile(errPath);
        return result;
    }

    std::string Output(const char* name) const { return ReadFile(workDir() / name); }
    fs::path root() const { return root_.path(); }

private:
    TempDir root_;
};

// ---- What a failure report must be
// ---------------------------------------------------------------

// ---- Reading the files back
// ----------------------------------------------------------------------

struct Probe {
    int x;
    int y;
    bool black;
};

struct Case {
    const char* file;
    std::array<Probe, 4> probes;
};

const Case kCases[] = {
    {"a1.bmp", {{{7, 7, false}, {7, 20, true}, {20, 7, false}, {20, 20, false}}}},
    {"ka1.bmp", {{{8, 14, false}, {14, 7, false}, {14, 25, true}, {24, 14, false}}}},
    {"a2.bmp", {{{7, 7, false}, {7, 20, true}, {20, 7, false}, {20, 20, false}}}},
    {"ka2.bmp", {{{8, 14, false}, {14, 7, false}, {14, 25, false}, {24, 14, true}}}},
};

struct Picture {
    std::string format;
    std::string mode;
    int width = 0;
    int height = 0;
    std::vector<std::string> pixels; // "RRGGBB", row by row from the top

    const std::string& At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
};

// Decodes BMP files with Pillow.
std::map<std::string, Picture> Decode(const fs::path& dir) {
    std::string command = std::string(MORV_PYTHON) + " " + MORV_BMP_DECODER;
    for (const char* name : kCaseFiles) {
        command += " '" + (dir / name).string() + "'";
    }
    std::map<std::string, Picture> pictures;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return pictures;
    }
    std::string text;
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        text.append(chunk.data(), n);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "the decoder failed: " << command;
    std::istringstream in(text);
    for (const char* name : kCaseFiles) {
        Picture picture;
        in >> picture.format >> picture.mode >> picture.width >> picture.height;
        for (int i = 0; i < picture.width * picture.height && in; ++i) {
            std::string pixel;
            in >> pixel;
            picture.pixels.push_back(pixel);
        }
        pictures[name] = picture;
    }
    return pictures;
}

// Chebyshev distance from (x, y) to the nearest pixel whose value differs from the one there.
int MarginOf(const Picture& picture, int x, int y) {
    int best = 1 << 20;
    for (int yy = 0; yy < picture.height; ++yy) {
        for (int xx = 0; xx < picture.width; ++xx) {
            if (picture.At(xx, yy) != picture.At(x, y)) {
                best = std::min(best, std::max(std::abs(xx - x), std::abs(yy - y)));
            }
        }
    }
    return best;
}

// The fixed parts of a 24-bit 30 x 30 BMP file as the writer makes it.
void ExpectCanvasFile(const std::string& bytes, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(bytes.size(), 54u + 30u * 92u);
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(10), 54u);      // pixels right after the headers: no colour table
    EXPECT_EQ(u32(18), 30u);      // width
    EXPECT_EQ(u32(22), 30u);      // height, positive: bottom row first
    EXPECT_EQ(u16(28), 24u);      // bits per pixel
    EXPECT_EQ(u32(30), 0u);       // uncompressed
    EXPECT_EQ(u32(34), 30u * 92); // image size
}

void ExpectProbesMet(const std::map<std::string, Picture>& pictures) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const Picture& picture = pictures.at(c.file);
        ASSERT_EQ(picture.format, "BMP");
        ASSERT_EQ(picture.mode, "RGB");
        ASSERT_EQ(picture.width, 30);
        ASSERT_EQ(picture.height, 30);
        ASSERT_EQ(picture.pixels.size(), 900u);
        for (const std::string& pixel : picture.pixels) {
            ASSERT_TRUE(pixel == "000000" || pixel == "FFFFFF") << "a grey pixel: " << pixel;
        }
        for (const Probe& p : c.probes) {
            EXPECT_EQ(picture.At(p.x, p.y), p.black ? "000000" : "FFFFFF")
                << "probe (" << p.x << ", " << p.y << ")";
        }
    }
}

const std::set<std::string> kAllFiles(std::begin(kCaseFiles), std::end(kCaseFiles));

// ---- The runner's source
// -------------------------------------------------------------------------

TEST(RunnerSource, HasTheTwentySevenChecksInRunOrderEachOnItsOwnLine) {
    std::vector<std::string> expected = {"hDC", "hFont"};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            expected.push_back("hFont");
        }
        for (int c = 0; c < 2; ++c) {
            const Case& theCase = kCases[pass * 2 + c];
            expected.push_back("hbm");
            for (const Probe& p : theCase.probes) {
                expected.push_back("GetPixel(hDC, " + std::to_string(p.x) + ", " +
                                   std::to_string(p.y) + ") == " + (p.black ? "black" : "white"));
            }
            expected.push_back("bOK");
        }
    }
    ASSERT_EQ(expected.size(), 27u);

    std::ifstream in(MORV_RUNNER_SOURCE);
    std::string line;
    std::vector<std::string> found;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 6, "CHECK(") == 0) {
            const auto end = line.rfind(");");
            ASSERT_NE(end, std::string::npos) << line;
            found.push_back(line.substr(first + 6, end - first - 6));
        }
    }
    EXPECT_EQ(found, expected);
}

// ---- Runs
// ----------------------------------------------------------------------------------------

TEST(CheckRun, SucceedsWithTheTestFontAndWritesTheFourDrawings) {
    Sandbox sandbox({MORV_TEST_FONT});
    const RunResult run = sandbox.Run();
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(FilesIn(sandbox.workDir()), kAllFiles);
    for (const char* name : kCaseFiles) {
        ExpectCanvasFile(sandbox.Output(name), name);
    }
    ExpectProbesMet(Decode(sandbox.workDir()));
}

// STANDIN_FONT_DEBUG names, on standard error, the font each request was drawn with and each face
// passed over with its cause; the run is otherwise the same.
TEST(CheckRun, TheFontDebugOutputNamesEachFacePassedOverAndWhy) {
    Sandbox sandbox({MORV_TEST_FONT});
    // A copy whose name table holds no record: FreeType opens it, the platform does not list it.
    std::string font = ReadFile(MORV_TEST_FONT);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(font[at])) << 8 |
               static_cast<unsigned char>(font[at + 1]);
    };
    const auto u32 = [&](std::size_t at) { return std::size_t{u16(at)} << 16 | u16(at + 2); };
    bool damaged = false;
    for (unsigned i = 0; i < u16(4); ++i) {
        const std::size_t entry = 12 + 16 * std::size_t{i};
        if (font.compare(entry, 4, "name") == 0) {
            const std::size_t name = u32(entry + 8);
            font[name + 2] = 0;
            font[name + 3] = 0;
            damaged = true;
        }
    }
    ASSERT_TRUE(damaged);
    WriteFile(sandbox.fontDir() / "NoNames.ttf", font);

    RunOptions options;
    options.env = {"STANDIN_FONT_DEBUG=1"};
    const RunResult run = sandbox.Run(options);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string drawn = "font: \"Morvanteline\" height 30: drawn with " +
                              (sandbox.fontDir() / fs::path(MORV_TEST_FONT).filename()).string();
    EXPECT_NE(run.err.find(drawn + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("font: \"@Morvanteline\" height 30: drawn with "), std::string::npos)
        << run.err;
    const std::string passedOver = "font: passed over " +
                                   (sandbox.fontDir() / "NoNames.ttf").string() +
                                   " #0: no name records\n";
    EXPECT_NE(run.err.find(passedOver), std::string::npos) << run.err;
    ASSERT_EQ(FilesIn(sandbox.workDir()), kAllFiles);
}

// STANDIN_FONT_DEBUG empty or 0 asks for no debug output; any other value does.
TEST(CheckRun, TheFontDebugOutputIsOffWhenItsVariableIsEmptyOrZero) {
    const struct {
        const char* setting;
        bool on;
    } cases[] = {{"STANDIN_FONT_DEBUG=0", false},
                 {"STANDIN_FONT_DEBUG=", false},
                 {"STANDIN_FONT_DEBUG=1", true},
                 {"STANDIN_FONT_DEBUG=00", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Sandbox sandbox({MORV_TEST_FONT});
        RunOptions options;
        options.env = {c.setting};
        const RunResult run = sandbox.Run(options);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("font: ") != std::string::npos, c.on) << run.err;
    }
}

TEST(CheckRun, ArgumentsChangeNothingAndASecondRunReplacesTheFilesWithTheSameBytes) {
    Sandbox first({MORV_TEST_FONT});
    ASSERT_EQ(first.Run().status, 0);
    std::map<std::string, std::string> bytes;
    for (const char* name : kCaseFiles) {
        bytes[name] = first.Output(name);
    }

    Sandbox withArgs({MORV_TEST_FONT});
    RunOptions options;
    options.args = {"--help", "/?", "-v", "out.bmp", ""};
    const RunResult run = withArgs.Run(options);
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(FilesIn(withArgs.workDir()), kAllFiles);
    for (const char* name : kCaseFiles) {
        EXPECT_EQ(withArgs.Output(name), bytes[name]) << name;
    }

    // Files left by an earlier run, longer than the new ones, are replaced whole.
    for (const char* name : kCaseFiles) {
        WriteFile(first.workDir() / name, std::string(5000, 'x'));
    }
    const RunResult again = first.Run();
    EXPECT_TRUE(again.exited && again.status == 0) << again.err;
    for (const char* name : kCaseFiles) {
        EXPECT_EQ(first.Output(name), bytes[name]) << name;
    }
}

TEST(CheckRun, EveryProbeLiesAtLeastTwoPixelsFromAnEdge) {
    Sandbox sandbox({MORV_TEST_FONT});
    ASSERT_EQ(sandbox.Run().status, 0);
    const auto pictures = Decode(sandbox.workDir());
    for (const Case& c : kCases) {
        for (const Probe& p : c.probes) {
            const int margin = MarginOf(pictures.at(c.file), p.x, p.y);
            EXPECT_GE(margin, 2) << c.file << " probe (" << p.x << ", " << p.y << ")";
            std::printf("%-8s probe (%2d, %2d): %d px to the nearest pixel of the other colour\n",
                        c.file, p.x, p.y, margin);
        }
    }
}

// A run that fails a check: status 3, nothing on standard output, the report of the check that
// failed (the first with its text) on standard error, and only the drawings of the cases before
// it written.
struct FailedCheck {
    const char* what;
    const char* font;
    const char* binary;
    bool removeWorkDir;
    const char* check;
    std::set<std::string> files; // in the working directory after the run
};

const FailedCheck kFailedChecks[] = {
    {"a font whose vertical form is the horizontal one fails at case 4",
     MORV_UPRIGHT_FONT,
     MORV_BINARY,
     false,
     "GetPixel(hDC, 14, 25) == white",
     {"a1.bmp", "ka1.bmp", "a2.bmp"}},
    // The substitute's A is a low block: case 1 passes (7, 7), (7, 20) and (20, 7), and fails
    // (20, 20).
    {"without Morvanteline the substitute face stops at its first failing probe",
     MORV_SUBSTITUTE_FONT,
     MORV_BINARY,
     false,
     "GetPixel(hDC, 20, 20) == white",
     {}},
    // CI runs as root, which ignores permission bits: the working directory is removed instead.
    {"a working directory that cannot be written fails case 1's write",
     MORV_TEST_FONT,
     MORV_BINARY,
     true,
     "bOK",
     {}},
    {"a canvas that cannot be made gives the hbm report",
     MORV_TEST_FONT,
     MORV_CANVAS_FAULT_BINARY,
     false,
     "hbm",
     {}},
};

TEST(CheckRun, AFailedCheckIsReportedAndEndsTheRun) {
    for (const FailedCheck& c : kFailedChecks) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox({c.font});
        RunOptions options;
        options.binary = c.binary;
        options.removeWorkDir = c.removeWorkDir;
        const RunResult run = sandbox.Run(options);
        ASSERT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        const int line = LineOfCheck(c.check, 1);
        ASSERT_NE(line, 0);
        EXPECT_EQ(run.err, ExpectedReport(c.check, line));
        if (c.removeWorkDir) {
            EXPECT_FALSE(fs::exists(sandbox.workDir()));
            EXPECT_EQ(FilesIn(sandbox.workDir().parent_path()),
                      (std::set<std::string>{"cache", "fonts", "fonts.conf", "home", "streams"}));
        } else {
            EXPECT_EQ(FilesIn(sandbox.workDir()), c.files);
        }
    }
}

TEST(CheckRun, WithStandardErrorClosedAFailedCheckEndsTheRunSilently) {
    Sandbox sandbox({MORV_UPRIGHT_FONT});
    const std::string fontBefore = ReadFile(sandbox.fontDir() / "Morvanteline.ttf");
    RunOptions options;
    options.closeStderr = true;
    const RunResult run = sandbox.Run(options);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FilesIn(sandbox.workDir()), (std::set<std::string>{"a1.bmp", "ka1.bmp", "a2.bmp"}));
    // No file the run opened took the place of the closed descriptor.
    for (const char* name : {"a1.bmp", "ka1.bmp", "a2.bmp"}) {
        const std::string bytes = sandbox.Output(name);
        EXPECT_EQ(bytes.find("Assertion"), std::string::npos) << name;
        EXPECT_EQ(bytes.find("Abnormal"), std::string::npos) << name;
        ExpectCanvasFile(bytes, name);
    }
    EXPECT_EQ(ReadFile(sandbox.fontDir() / "Morvanteline.ttf"), fontBefore);
}

// ---- Libraries a run loads
// ----------------------------------------------------------------------

// The shared objects a run loaded, as the dynamic loader reports them (LD_DEBUG=files, written
// to files of the sandbox instead of standard error): each "file=NAME" it mapped.
std::set<std::string> LoadedObjects(const Sandbox& sandbox, const RunOptions& base,
                                    RunResult& run) {
    const fs::path log = sandbox.root() / "loader";
    RunOptions options = base;
    options.env.push_back("LD_DEBUG=files");
    options.env.push_back("LD_DEBUG_OUTPUT=" + log.string());
    run = sandbox.Run(options);
    std::set<std::string> objects;
    for (const auto& entry : fs::directory_iterator(sandbox.root())) {
        if (entry.path().filename().string().rfind("loader.", 0) != 0) {
            continue;
        }
        std::istringstream lines(ReadFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("file=");
            if (at != std::string::npos) {
                const std::size_t end = line.find_first_of(" \t;", at);
                objects.insert(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
            }
        }
    }
    return objects;
}

bool AnyStartsWith(const std::set<std::string>& objects, const std::string& prefix) {
    return std::any_of(objects.begin(), objects.end(),
                       [&](const std::string& o) { return o.rfind(prefix, 0) == 0; });
}

struct LoadCase {
    const char* name;
    const char* font;
    int status;
    bool harfBuzz; // whether HarfBuzz (and GLib with it) is loaded
};

class CheckLoads : public ::testing::TestWithParam<LoadCase> {};

// HarfBuzz is loaded only when the vertical form is realised for a font with a GSUB table: the
// test font has none, so the check's own run never loads it (nor GLib, which HarfBuzz needs);
// the second "Morvanteline" has one, and its run loads HarfBuzz and applies its substitution (it
// fails at case 4, as the run above shows). ICU is never loaded; where the check links the C++
// runtime statically, its shared library is not loaded either.
TEST_P(CheckLoads, HarfBuzzOnlyForTheVerticalFormOfAFontWithAGsubTable) {
    const LoadCase& c = GetParam();
    Sandbox sandbox({c.font});
    RunResult run;
    const std::set<std::string> objects = LoadedObjects(sandbox, RunOptions{}, run);
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_TRUE(AnyStartsWith(objects, "libfontconfig.so")) << "no loader report read";
    EXPECT_EQ(AnyStartsWith(objects, "libharfbuzz.so"), c.harfBuzz);
    EXPECT_EQ(AnyStartsWith(objects, "libglib-2.0.so"), c.harfBuzz);
    EXPECT_FALSE(AnyStartsWith(objects, "libicu"));
    if (MORV_CHECK_STATIC_RUNTIME) {
        EXPECT_FALSE(AnyStartsWith(objects, "libstdc++.so"));
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, CheckLoads,
                         ::testing::Values(LoadCase{"TestFont", MORV_TEST_FONT, 0, false},
                                           LoadCase{"FontWithGsub", MORV_UPRIGHT_FONT, 3, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- The program file --------------------------------------------------------------------------

// Runs a command and returns its standard output; the exit status goes to `status`.
std::string OutputOf(const std::string& command, int& status) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return text;
    }
    std::array<char, 4096> chunk;
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        text.append(chunk.data(), n);
    }
    status = pclose(pipe);
    return text;
}

// ICU's code and data carry its major version in every external name: C functions as
// u_getIntPropertyValue_NN (every C name starts with "u"), C++ names in the namespace icu_NN, the
// data as icudtNN_dat. Compilers name anonymous objects alike (clang's __unnamed_NN), which are
// not ICU's.
bool IsIcuSymbol(const std::string& name) {
    const std::string major = MORV_ICU_MAJOR;
    const std::string suffix = "_" + major;
    return name.find("icudt") != std::string::npos ||
           name.find("icu_" + major) != std::string::npos ||
           (name.size() > suffix.size() && name.front() == 'u' &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The program needs no ICU library and holds none of ICU's code or data: the table of turned
// characters it uses is generated (in part from ICU) when it is built. Without them, and with its
// link dropping unreferenced code and compressing debug information, the file stays small.
TEST(ProgramFile, HoldsNothingOfIcuAndStaysSmall) {
    ASSERT_FALSE(IsIcuSymbol("TurnsInVerticalForm"));
    ASSERT_FALSE(IsIcuSymbol(std::string("__unnamed_") + MORV_ICU_MAJOR));
    ASSERT_TRUE(IsIcuSymbol(std::string("u_getIntPropertyValue_") + MORV_ICU_MAJOR));
    ASSERT_TRUE(IsIcuSymbol(std::string("icudt") + MORV_ICU_MAJOR + "_dat"));

    int status = 0;
    const std::string quoted = std::string(" '") + MORV_BINARY + "'";
    const std::string dynamic = OutputOf(std::string(MORV_READELF) + " -dW" + quoted, status);
    ASSERT_EQ(status, 0) << "readelf -d failed";
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libicu"), std::string::npos) << dynamic;

    const std::string symbols = OutputOf(std::string(MORV_READELF) + " -sW" + quoted, status);
    ASSERT_EQ(status, 0) << "readelf -s failed";
    std::istringstream lines(symbols);
    std::vector<std::string> icu;
    int names = 0;
    for (std::string line; std::getline(lines, line);) {
        // Num: Value Size Type Bind Vis Ndx Name[@version]
        std::istringstream fields(line);
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        if (field.size() < 8 || field[0].back() != ':') {
            continue;
        }
        ++names;
        const std::string name = field[7].substr(0, field[7].find('@'));
        if (IsIcuSymbol(name) && icu.size() < 10) {
            icu.push_back(name);
        }
    }
    EXPECT_GT(names, 0) << "no symbol table read";
    EXPECT_TRUE(icu.empty()) << "ICU symbols, first: " << ::testing::PrintToString(icu);

    if (MORV_CHECK_PROGRAM_SIZE) {
        // ICU's data alone is about 30 MB; the program with its debug information is about 4.
        EXPECT_LE(fs::file_size(MORV_BINARY), 6u << 20);
    }
}

} // namespace
