// Which installed font answers to a face name, and which fonts are never offered: copies of the
// test font changed in one way each (tests/wine/face_variants.py), installed next to a face of
// another family ("Abelline", whose A is a low block and which fontconfig is told to prefer as
// the default face), drawn through the public API. The expectations are what the Windows build
// does under Wine with the same fonts (tests/wine/face_match.py compares the two directly).
#include "check_canvas.h"
#include "font_config_scope.h"
#include "gdi_owners.h"
#include "platform.h"
#include "standin_font_caches.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr COLORREF kBlack = 0x00000000;

// Makes fontconfig's current configuration one holding only the variant's fonts and the other
// face, with the other face as the configured default, for the scope. The variant's fonts are
// added one by one, or, with `directory`, as a font directory (as fonts are installed), where
// fonts that fontconfig cannot open still lie.
class VariantFonts {
public:
    explicit VariantFonts(const std::string& variant, bool directory = false)
        : current_(Configuration(variant, directory)) {}

private:
    static FcConfig* Configuration(const std::string& variant, bool directory) {
        FcConfig* config = FcConfigCreate();
        const fs::path dir = fs::path(MORV_FACE_FONT_DIR) / variant;
        const std::string conf =
            "<?xml version=\"1.0\"?><fontconfig>" +
            (directory ? "<dir>" + dir.string() + "</dir>" : std::string{}) +
            "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">"
            "<string>Abelline</string></edit></match></fontconfig>";
        EXPECT_TRUE(FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue));
        EXPECT_TRUE(FcConfigBuildFonts(config));
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!directory) {
                files.push_back(entry.path());
            }
        }
        // Added in the order the platform installs them, so that the file name decides.
        std::sort(files.begin(), files.end(), std::greater<>());
        files.push_back(fs::path(MORV_FACE_FONT_DIR) / "other-face" / "q.ttf");
        for (const fs::path& file : files) {
            // A font fontconfig cannot open is not added; that is part of what is tested.
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
        return config;
    }

    morv_test::CurrentFontConfig current_;
};

// Draws one character with the face name on a white 30 x 30 canvas at height 30, as the check
// does, and returns whether the pixel at (x, y) is black; keeps what GetTextMetricsW said of the
// font.
class Drawing {
public:
    Drawing(const char* face, WCHAR character) {
        LOGFONTA lf{};
        lf.lfHeight = 30;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        morv_test::Obj<HFONT> font(CreateFontIndirectA(&lf));
        EXPECT_NE(font.get(), nullptr);
        morv_test::CheckCanvas canvas;
        const morv_test::CheckCanvas::Drawn drawn = canvas.Draw(font, character);
        EXPECT_TRUE(drawn.textOut);
        metricsError_ = drawn.metricsError;
        for (std::size_t i = 0; i < drawn.pixels.size(); ++i) {
            black_[i / 30][i % 30] = drawn.pixels[i] == kBlack;
        }
    }
    bool Black(int x, int y) const { return black_[y][x]; }
    bool Blank() const {
        return std::none_of(&black_[0][0], &black_[0][0] + 30 * 30, [](bool b) { return b; });
    }
    bool operator==(const Drawing& other) const {
        return std::memcmp(black_, other.black_, sizeof black_) == 0;
    }
    // GetTextMetricsW's last-error code for the font; 0 when it succeeded.
    DWORD MetricsError() const { return metricsError_; }

private:
    bool black_[30][30] = {};
    DWORD metricsError_ = 0;
};

// What the drawings show.
enum class Drawn {
    TestFont,     // the test font's A and its KA turned in the vertical form
    OtherFace,    // the other face's low-block A: the name found no usable font
    UprightKa,    // the test font's A, KA unturned in the vertical form: the upright copy
    TestFontOnly, // the test font's A horizontally; the vertical form is not looked at
    KaShifted,    // the test font, KA turned but placed with a top side bearing of 0
    Nothing,      // nothing in either form: a font FreeType cannot open answers to the name
    KaMissing,    // the test font, KA drawn in the vertical form as the font's glyph 0, upright
};

struct FaceCase {
    const char* variant;
    Drawn drawn;
    bool directory = false; // installed as a font directory (see VariantFonts)
};

void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.variant;
}

class FaceName : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceName, FindsTheFontThePlatformFinds) {
    const FaceCase& c = GetParam();
    VariantFonts fonts(c.variant, c.directory);
    const Drawing a(MORV_FACE_NAME, u'A');
    if (c.drawn == Drawn::Nothing) {
        EXPECT_TRUE(a.Blank()) << "the name drew with a font the platform does not draw with";
        const Drawing ka("@" MORV_FACE_NAME, 0x304B);
        EXPECT_TRUE(ka.Blank())
            << "the vertical form drew with a font the platform does not draw with";
        // The face that answers cannot be opened: an outcome of its own, not "no font".
        EXPECT_EQ(a.MetricsError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(ka.MetricsError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        return;
    }
    EXPECT_EQ(a.MetricsError(), 0u) << "a font that draws has metrics";
    // The test font's A: a stem with black at (7, 20), white at (20, 20); the other face's A is
    // a low block, black at (20, 20).
    if (c.drawn == Drawn::OtherFace) {
        EXPECT_TRUE(a.Black(20, 20)) << "the name found a font the platform does not offer";
    } else {
        EXPECT_TRUE(a.Black(7, 20) && !a.Black(20, 20))
            << "the name did not find the font that answers to it";
    }
    if (c.drawn == Drawn::TestFontOnly) {
        return;
    }
    const Drawing ka("@" MORV_FACE_NAME, 0x304B);
    switch (c.drawn) {
    case Drawn::TestFont:
        EXPECT_TRUE(ka.Black(24, 14) && !ka.Black(14, 25)) << "KA is not turned";
        break;
    case Drawn::KaShifted:
        // vmtx lacks KA's entry: its top side bearing (2 pixels) counts as 0, moving the turned
        // KA 2 pixels to the left, onto (8, 14).
        EXPECT_TRUE(ka.Black(8, 14) && !ka.Black(14, 25)) << "KA is not moved as expected";
        break;
    case Drawn::UprightKa:
        EXPECT_TRUE(!ka.Black(24, 14) && ka.Black(14, 25)) << "not the upright copy";
        break;
    case Drawn::KaMissing:
        // As the horizontal form draws a character the font lacks (U+4E00): glyph 0, upright.
        EXPECT_FALSE(ka.Blank());
        EXPECT_TRUE(ka == Drawing(MORV_FACE_NAME, 0x4E00)) << "not glyph 0 upright";
        break;
    case Drawn::OtherFace:
        // The other face has no KA: its missing-glyph box, as when asked for by its own name.
        EXPECT_TRUE(ka == Drawing("@Abelline", 0x304B)) << "the vertical form found the font";
        break;
    case Drawn::TestFontOnly:
    case Drawn::Nothing:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FaceName,
    ::testing::Values(
        // The family (1) or the full name (4) of any Windows record, any language or encoding;
        // the other platforms' records when there is no Windows record of that name.
        FaceCase{"plain", Drawn::TestFont}, FaceCase{"id1-only", Drawn::TestFont},
        FaceCase{"id4-only", Drawn::TestFont}, FaceCase{"id1-other-id16", Drawn::TestFont},
        FaceCase{"mac-only", Drawn::TestFont}, FaceCase{"unicode-platform-only", Drawn::TestFont},
        FaceCase{"win-symbol-only", Drawn::TestFont}, FaceCase{"win-ucs4-only", Drawn::TestFont},
        FaceCase{"win-japanese-only", Drawn::TestFont},
        FaceCase{"japanese-name-english-other", Drawn::TestFont},
        FaceCase{"upper-case", Drawn::TestFont}, FaceCase{"lower-case", Drawn::TestFont},
        FaceCase{"leading-space", Drawn::TestFont},
        // A record's text ends at its first NUL.
        FaceCase{"family-nul-tail", Drawn::TestFont},
        FaceCase{"family-nul-tail-mac", Drawn::TestFont},
        // A family record of odd length loses its last byte, whichever family fontconfig
        // lists the font under.
        FaceCase{"family-odd-length", Drawn::TestFont},
        // Not the typographic (16) or WWS (21) family, the PostScript name (6), a full name
        // with a style word, trailing or inner spaces, or a Mac record the Windows one
        // contradicts; and never a family made up from the file name.
        FaceCase{"other-family", Drawn::OtherFace}, FaceCase{"id4-regular-only", Drawn::OtherFace},
        FaceCase{"id6-only", Drawn::OtherFace}, FaceCase{"id16-only", Drawn::OtherFace},
        FaceCase{"id21-only", Drawn::OtherFace}, FaceCase{"mac-name-win-other", Drawn::OtherFace},
        FaceCase{"trailing-space", Drawn::OtherFace}, FaceCase{"inner-space", Drawn::OtherFace},
        FaceCase{"style-word", Drawn::OtherFace}, FaceCase{"name-no-records", Drawn::OtherFace},
        FaceCase{"file-named-no-name-table", Drawn::OtherFace},
        FaceCase{"file-named-no-records", Drawn::OtherFace},
        FaceCase{"file-named-other-family", Drawn::OtherFace},
        // A font with name records but no family record answers to no name, but is the first
        // substitute (listed under an empty family), before the configured default face.
        FaceCase{"no-id1", Drawn::TestFont}, FaceCase{"no-id1-ps-only", Drawn::TestFont},
        FaceCase{"no-id1-id16", Drawn::TestFont}, FaceCase{"no-id1-no-id4", Drawn::TestFont},
        FaceCase{"only-id0", Drawn::TestFont}, FaceCase{"only-id16", Drawn::TestFont},
        // A family record that starts with NUL lists the font under an empty family too.
        FaceCase{"family-nul-first", Drawn::TestFont}));

INSTANTIATE_TEST_SUITE_P(
    Damage, FaceName,
    ::testing::Values(
        // Refused: head, hhea, OS/2 or name missing, of length 0 or reaching past the end of
        // the file.
        FaceCase{"name-missing", Drawn::OtherFace}, FaceCase{"name-truncated", Drawn::OtherFace},
        FaceCase{"name-past-end", Drawn::OtherFace}, FaceCase{"name-long", Drawn::OtherFace},
        FaceCase{"OS2-missing", Drawn::OtherFace}, FaceCase{"OS2-truncated", Drawn::OtherFace},
        FaceCase{"OS2-past-end", Drawn::OtherFace}, FaceCase{"OS2-long", Drawn::OtherFace},
        FaceCase{"head-missing", Drawn::OtherFace}, FaceCase{"hhea-long", Drawn::OtherFace},
        FaceCase{"OS2-empty", Drawn::OtherFace}, FaceCase{"name-empty", Drawn::OtherFace},
        // Taken: tables shorter than their directory entry, wrong checksums, tables the
        // platform does not need.
        FaceCase{"OS2-short", Drawn::TestFont}, FaceCase{"OS2-checksum", Drawn::TestFont},
        FaceCase{"name-short", Drawn::TestFont}, FaceCase{"name-checksum", Drawn::TestFont},
        FaceCase{"head-checksum", Drawn::TestFont}, FaceCase{"hhea-short", Drawn::TestFont},
        FaceCase{"post-missing", Drawn::TestFont}, FaceCase{"vhea-missing", Drawn::TestFont},
        FaceCase{"vmtx-missing", Drawn::TestFont}, FaceCase{"vmtx-past-end", Drawn::TestFont},
        FaceCase{"vmtx-long", Drawn::TestFont},
        // vmtx's entries that lie outside the table or the file count as 0.
        FaceCase{"vmtx-short", Drawn::KaShifted}, FaceCase{"vmtx-truncated", Drawn::KaShifted}));

INSTANTIATE_TEST_SUITE_P(SeveralFiles, FaceName,
                         ::testing::Values(
                             // Faces of one family: the first listed that is neither italic nor
                             // bold, for a request of weight 0 (a light face counts as regular).
                             FaceCase{"faces-bold-first", Drawn::TestFont},
                             FaceCase{"faces-italic-first", Drawn::TestFont},
                             FaceCase{"faces-light-first", Drawn::UprightKa},
                             FaceCase{"faces-bold-only", Drawn::TestFontOnly},
                             // Two files of one family: the first listed, unless it is refused.
                             FaceCase{"duplicate-upright-first", Drawn::UprightKa},
                             FaceCase{"duplicate-upright-second", Drawn::TestFont},
                             FaceCase{"duplicate-other-name", Drawn::TestFont},
                             FaceCase{"duplicate-broken-first", Drawn::UprightKa},
                             // Bold and italic by fsSelection bits 5 and 0 alone: not by
                             // macStyle, the oblique bit or the weight class.
                             FaceCase{"faces-named-fsselection-bold-first", Drawn::TestFont},
                             FaceCase{"faces-named-fsselection-italic-first", Drawn::TestFont},
                             FaceCase{"faces-named-macstyle-bold-first", Drawn::UprightKa},
                             FaceCase{"faces-named-oblique-first", Drawn::UprightKa},
                             FaceCase{"faces-named-weight-700-first", Drawn::UprightKa},
                             // One face per full name (ignoring case): the higher revision, else
                             // the first file, whatever the bits say.
                             FaceCase{"faces-bold-bits-same-names-first", Drawn::UprightKa},
                             FaceCase{"faces-bold-style-name-first", Drawn::UprightKa},
                             FaceCase{"faces-bold-full-name-first", Drawn::TestFont},
                             FaceCase{"duplicate-full-name-case", Drawn::UprightKa},
                             FaceCase{"faces-no-full-name-bold-first", Drawn::UprightKa},
                             FaceCase{"duplicate-newer-second", Drawn::TestFont},
                             FaceCase{"ttc-both-faces", Drawn::UprightKa}));

// A font FreeType cannot open (no loca, an hhea of length 0) that answers to the name is taken
// by the platform, which then draws nothing; a working copy beside it does not help.
INSTANTIATE_TEST_SUITE_P(
    Unopened, FaceName,
    ::testing::Values(FaceCase{"loca-missing", Drawn::Nothing, true},
                      FaceCase{"hhea-empty", Drawn::Nothing, true},
                      FaceCase{"unopenable-before-working", Drawn::Nothing, true},
                      FaceCase{"duplicate-unopenable-second", Drawn::UprightKa, true},
                      FaceCase{"hhea-missing", Drawn::OtherFace, true},
                      // A head shorter than its structure is refused.
                      FaceCase{"head-short", Drawn::OtherFace, true},
                      // Its revision and fsSelection count as any font's.
                      FaceCase{"unopenable-older-first", Drawn::TestFont, true},
                      FaceCase{"unopenable-bold-first", Drawn::TestFont, true},
                      // A newer face of the same name replaces the kept face only from another
                      // file: alone, the collection's face 0 draws; beside a copy whose file
                      // name sorts first, the collection's newer face 1 replaces the copy.
                      FaceCase{"ttc-unopenable-newer-face-1", Drawn::TestFont, true},
                      FaceCase{"ttc-unopenable-newer-face-1-beside-copy", Drawn::Nothing, true}));

// The vertical form's substitute for KA: a glyph past the font's last one (by format 2 or by a
// format-1 delta) draws glyph 0, upright.
INSTANTIATE_TEST_SUITE_P(VerticalSubstitutes, FaceName,
                         ::testing::Values(FaceCase{"gsub-ka-to-past-end", Drawn::KaMissing},
                                           FaceCase{"gsub-ka-to-past-end-delta", Drawn::KaMissing},
                                           FaceCase{"gsub-ka-to-ffff", Drawn::KaMissing}));

// ---- What the stand-in learns of a font folder
// ----------------------------------------------------

// A configuration whose one font folder is `dir`, with its own fontconfig cache folder.
FcConfig* FolderConfig(const fs::path& dir, const fs::path& cache) {
    FcConfig* config = FcConfigCreate();
    const std::string conf = "<?xml version=\"1.0\"?><fontconfig><dir>" + dir.string() +
                             "</dir><cachedir>" + cache.string() + "</cachedir></fontconfig>";
    EXPECT_TRUE(FcConfigParseAndLoadFromMemory(
        config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue));
    EXPECT_TRUE(FcConfigBuildFonts(config));
    return config;
}

// Sets the folder's modification time to `seconds` since the epoch, then waits until its change
// time (which moved with it, and cannot be set back) is old enough for a scan of the folder to be
// kept: two seconds for times in whole seconds, less for finer ones.
void SetModifiedAndSettle(const fs::path& folder, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    const double changed = static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec * 1e-9;
    const double wait = st.st_ctim.tv_nsec != 0 ? 0.3 : 2.2;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - changed >= wait) {
            return;
        }
        usleep(20'000);
    }
}

// A folder of the test's own holding `fonts/b.ttf`, a working copy of the test font; removed with
// what it holds.
class FontFolder {
public:
    FontFolder() {
        std::string temp = (fs::temp_directory_path() / "morv-caches-XXXXXX").string();
        EXPECT_NE(mkdtemp(temp.data()), nullptr);
        root = temp;
        fonts = root / "fonts";
        fs::create_directory(fonts);
        fs::copy_file(variants / "plain" / "x.ttf", fonts / "b.ttf");
    }
    ~FontFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    // Adds `a.ttf`, a font FreeType cannot open that answers to the name (nothing is drawn).
    void AddUnopenable() const {
        fs::copy_file(variants / "loca-missing" / "x.ttf", fonts / "a.ttf");
    }

    const fs::path variants = MORV_FACE_FONT_DIR;
    fs::path root;
    fs::path fonts;
};

// The faces read by hand from a folder's files that fontconfig left out are learnt under one
// configuration: under another one naming the same folder, and after a reset, the folder is read
// again. Here a font FreeType cannot open that answers to the name (so nothing is drawn) is added
// beside a working copy after the folder was first read.
TEST(FontCaches, AFolderIsReadAgainUnderAnotherConfigurationAndAfterAReset) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    const fs::path& fonts = folder.fonts;
    const auto addUnopenable = [&] { folder.AddUnopenable(); };
    const auto drawsTestFont = [] {
        const Drawing a(MORV_FACE_NAME, u'A');
        return a.Black(7, 20) && a.MetricsError() == 0;
    };
    const auto drawsNothing = [] {
        const Drawing a(MORV_FACE_NAME, u'A');
        return a.Blank() && a.MetricsError() == static_cast<DWORD>(ERROR_INVALID_DATA);
    };
    {
        morv_test::CurrentFontConfig first(FolderConfig(fonts, root / "cache"));
        EXPECT_TRUE(drawsTestFont());
        addUnopenable();
        StandinResetFontCaches();
        EXPECT_TRUE(drawsNothing()) << "the reset kept what was learnt of the folder";
    }
    fs::remove(fonts / "a.ttf");
    {
        morv_test::CurrentFontConfig scope(FolderConfig(fonts, root / "cache"));
        EXPECT_TRUE(drawsTestFont());
        addUnopenable();
        // Another configuration of the same folder, made current without a reset.
        FcConfig* second = FolderConfig(fonts, root / "cache");
        FcConfigSetCurrent(second);
        FcConfigDestroy(second);
        EXPECT_TRUE(drawsNothing()) << "what was learnt under another configuration was used";
    }
}

// What is kept between runs of which files of a folder to read (the user's cache folder, here one
// of the test's own) serves only while the folder is as it was: a font FreeType cannot open added
// to a folder scanned an hour "ago" is found at the next start, and a damaged cache file is not
// trusted.
TEST(FontCaches, AKeptScanOfAFolderServesOnlyWhileTheFolderIsUnchanged) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    const fs::path& fonts = folder.fonts;
    const auto age = [&] { SetModifiedAndSettle(fonts, std::time(nullptr) - 3600); };
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    fs::create_directory(root / "user-cache");
    setenv("XDG_CACHE_HOME", (root / "user-cache").c_str(), 1);
    const fs::path kept = root / "user-cache" / "morvanteline" / "font-directories";
    const auto firstLetter = [] { return Drawing(MORV_FACE_NAME, u'A'); };
    {
        age();
        morv_test::CurrentFontConfig scope(FolderConfig(fonts, root / "cache"));
        EXPECT_TRUE(firstLetter().Black(7, 20));
        EXPECT_TRUE(fs::is_regular_file(kept)) << "the scan of a settled folder was not kept";
        folder.AddUnopenable();
        StandinResetFontCaches(); // as a new run
        EXPECT_TRUE(firstLetter().Blank()) << "a kept scan of a folder that changed was used";
        // Settled again, with the unopenable font kept as a file to read; then the cache file
        // damaged: the folder is read again and the font still found.
        age();
        StandinResetFontCaches();
        EXPECT_TRUE(firstLetter().Blank());
        std::string bytes;
        {
            std::ifstream in(kept, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(bytes.size(), 16u);
        bytes.resize(bytes.size() - 12); // the list of files to read cut off
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << bytes;
        StandinResetFontCaches();
        EXPECT_TRUE(firstLetter().Blank()) << "a damaged cache file was trusted";
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

// A folder changed with its modification time put back as it was (as `cp -a`, `rsync -a` and
// `tar -x` do) is read again at the next start: a file that is no font replaced by the unopenable
// font under a name as long, so that the folder's size and link count stay as they were too.
TEST(FontCaches, AFolderChangedBehindARestoredModificationTimeIsReadAgain) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    const fs::path& fonts = folder.fonts;
    std::ofstream(fonts / "z.ttf") << "not a font\n";
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    fs::create_directory(root / "user-cache");
    setenv("XDG_CACHE_HOME", (root / "user-cache").c_str(), 1);
    const fs::path kept = root / "user-cache" / "morvanteline" / "font-directories";
    constexpr std::int64_t kRestored = 1'600'000'000;
    {
        SetModifiedAndSettle(fonts, kRestored);
        morv_test::CurrentFontConfig scope(FolderConfig(fonts, root / "cache"));
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Black(7, 20));
        ASSERT_TRUE(fs::is_regular_file(kept)) << "the scan of a settled folder was not kept";
        fs::remove(fonts / "z.ttf");
        folder.AddUnopenable();
        SetModifiedAndSettle(fonts, kRestored);
        StandinResetFontCaches(); // as a new run
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Blank())
            << "the kept scan of the folder as it was before was used";
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

// A font whose names fontconfig cannot read (a name record count running past the table: it is
// listed under its file name) is opened to read its names as the platform reads them; what they
// are is kept with the scan of its folder, so that while the folder stays as it was, a later run
// does not open it again. Here it answers to another name, and is then rewritten in place, which
// leaves the folder as it was, by a copy that answers: the next run still goes by what was kept
// (the upright copy draws), a run without the kept scans and a run after the folder changed read
// it again (it sorts first and draws KA turned).
TEST(FontCaches, TheNamesOfAFontNamedAfterItsFileAreReadOnceWhileItsFolderStaysAsItWas) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    const fs::path& fonts = folder.fonts;
    const fs::path beside = folder.variants / "name-count-ffff-beside-upright";
    fs::copy_file(beside / "b.ttf", fonts / "b.ttf", fs::copy_options::overwrite_existing);
    std::string answering;
    {
        std::ifstream in(beside / "a.ttf", std::ios::binary);
        answering.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The same font answering to another name of the same length (every record, both encodings).
    std::string other = answering;
    const auto rename = [&](const std::string& from, const std::string& to) {
        for (std::size_t at = other.find(from); at != std::string::npos;
             at = other.find(from, at + to.size())) {
            other.replace(at, to.size(), to);
        }
    };
    const auto utf16 = [](const std::string& ascii) {
        std::string units;
        for (const char c : ascii) {
            units += std::string{'\0', c};
        }
        return units;
    };
    const std::string name = MORV_FACE_NAME;
    const std::string otherName = "X" + name.substr(1);
    rename(name, otherName);
    rename(utf16(name), utf16(otherName));
    ASSERT_NE(other, answering);
    const auto write = [&](const std::string& bytes) {
        // In place: the same file, so the folder's entries and times stay as they were.
        std::fstream out(fonts / "a.ttf", std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    std::ofstream(fonts / "a.ttf", std::ios::binary) << other;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    fs::create_directory(root / "user-cache");
    fs::create_directory(root / "no-cache");
    setenv("XDG_CACHE_HOME", (root / "user-cache").c_str(), 1);
    const auto turned = [] {
        const Drawing ka("@" MORV_FACE_NAME, 0x304B);
        EXPECT_NE(ka.Black(24, 14), ka.Black(14, 25)) << "neither copy drew";
        return ka.Black(24, 14);
    };
    SetModifiedAndSettle(fonts, std::time(nullptr) - 3600);
    {
        morv_test::CurrentFontConfig scope(FolderConfig(fonts, root / "cache"));
        EXPECT_FALSE(turned()) << "a font answering to another name was taken";
        write(answering);
        StandinResetFontCaches(); // as a new run
        EXPECT_FALSE(turned()) << "the font's kept names were not used: it was read again";
        setenv("XDG_CACHE_HOME", (root / "no-cache").c_str(), 1);
        StandinResetFontCaches();
        EXPECT_TRUE(turned()) << "without the kept scans the font that answers was not read";
        setenv("XDG_CACHE_HOME", (root / "user-cache").c_str(), 1);
        std::ofstream(fonts / "c.txt") << "not a font\n";
        SetModifiedAndSettle(fonts, std::time(nullptr) - 60);
        StandinResetFontCaches();
        EXPECT_TRUE(turned()) << "what was kept of a folder that changed was used";
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

// Where the scans are kept: under the user's cache folder or home only when that folder is there
// (a home that is not there is not made, nor anything under it), holding the folders of the
// current configuration only.
TEST(FontCaches, TheKeptScansAreMadeOnlyUnderAHomeThatIsThereAndHoldTheCurrentFoldersOnly) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    const FontFolder second;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    const std::string savedHome = home != nullptr ? home : "";
    unsetenv("XDG_CACHE_HOME");
    SetModifiedAndSettle(folder.fonts, std::time(nullptr) - 3600);
    SetModifiedAndSettle(second.fonts, std::time(nullptr) - 3600);
    {
        setenv("HOME", (root / "absent" / "x").c_str(), 1);
        morv_test::CurrentFontConfig scope(FolderConfig(folder.fonts, root / "cache"));
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Black(7, 20));
        EXPECT_FALSE(fs::exists(root / "absent")) << "a home folder that was not there was made";
    }
    const fs::path kept = root / "home" / ".cache" / "morvanteline" / "font-directories";
    const auto keeps = [&](const fs::path& fonts) {
        std::ifstream in(kept, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        return bytes.find(fonts.string()) != std::string::npos;
    };
    fs::create_directory(root / "home");
    setenv("HOME", (root / "home").c_str(), 1);
    {
        StandinResetFontCaches();
        morv_test::CurrentFontConfig scope(FolderConfig(folder.fonts, root / "cache"));
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Black(7, 20));
        ASSERT_TRUE(fs::is_regular_file(kept));
        EXPECT_TRUE(keeps(folder.fonts));
    }
    {
        StandinResetFontCaches(); // a run under another configuration
        morv_test::CurrentFontConfig scope(FolderConfig(second.fonts, second.root / "cache"));
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Black(7, 20));
        EXPECT_TRUE(keeps(second.fonts));
        EXPECT_FALSE(keeps(folder.fonts)) << "a folder of another configuration was kept";
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    home != nullptr ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

// A folder with more files to read than a kept scan holds (here 4,097 fonts FreeType cannot open)
// is read on every run, finding its fonts each time, and the kept scans are written once: not on
// every run.
TEST(FontCaches, AFolderTooLargeToKeepIsReadEachRunWithoutWritingTheCacheAgain) {
    const FontFolder folder;
    const fs::path& root = folder.root;
    folder.AddUnopenable();
    for (int i = 0; i < 4096; ++i) {
        fs::create_hard_link(folder.fonts / "a.ttf", folder.fonts / ("u" + std::to_string(i)));
    }
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    fs::create_directory(root / "user-cache");
    setenv("XDG_CACHE_HOME", (root / "user-cache").c_str(), 1);
    const fs::path kept = root / "user-cache" / "morvanteline" / "font-directories";
    SetModifiedAndSettle(folder.fonts, std::time(nullptr) - 3600);
    {
        morv_test::CurrentFontConfig scope(FolderConfig(folder.fonts, root / "cache"));
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Blank());
        ASSERT_TRUE(fs::is_regular_file(kept));
        EXPECT_LT(fs::file_size(kept), 1024u);
        struct stat before {};
        ASSERT_EQ(stat(kept.c_str(), &before), 0);
        StandinResetFontCaches(); // as a new run
        EXPECT_TRUE(Drawing(MORV_FACE_NAME, u'A').Blank());
        struct stat after {};
        ASSERT_EQ(stat(kept.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the kept scans were written again";
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

} // namespace
