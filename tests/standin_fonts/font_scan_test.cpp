// The scan of a font directory for faces fontconfig left out (which files are examined, a crafted
// collection of which fontconfig lists one face), and the scans kept between runs: found only
// under the directory's identity and listing they were made under, and a cache file that is
// stale, damaged or foreign never trusted.
#include "crafted_fonts.h"
#include "font/face/catalogue/font_scan_cache.h"
#include "font/face/catalogue/font_scanner.h"
#include "sfnt/sfnt_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace morv_test;
using standin::DirectoryKey;
using standin::ListedFile;
using standin::ListedFiles;
using standin::ListedSummary;
using standin::ScanCache;
using standin::sfnt::Tag;

// A face the platform lists and FreeType cannot open (no maxp, loca or glyf): it is found only by
// reading it by hand. Its family is `family`.
Bytes HandReadFace(const std::string& family) {
    Bytes head(54, 0);
    Set32(head, 4, 0x00010000);
    Bytes os2(86, 0);
    Set16(os2, 0, 1);
    std::string utf16;
    for (const char c : family) {
        utf16 += '\0';
        utf16 += c;
    }
    return Font({{Tag('h', 'e', 'a', 'd'), head},
                 {Tag('h', 'h', 'e', 'a'), Bytes(36, 0)},
                 {Tag('O', 'S', '/', '2'), os2},
                 {Tag('n', 'a', 'm', 'e'), NameTable({{3, 1, 0x409, 1, utf16}})}});
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Waits (at most a few seconds) until the directory's scan counts as settled: its change time,
// which cannot be set back, old enough.
void WaitUntilSettled(const std::string& path) {
    DirectoryKey key;
    bool settled = false;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(standin::KeyOf(path, ListedSummary{}, key, settled));
        if (settled) {
            return;
        }
        usleep(50'000);
    }
    FAIL() << path << " never counted as settled";
}

// Sets the directory's modification time to `seconds` since the epoch (and its access time).
void SetModified(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Sets the directory's times back an hour and waits until its scan counts as settled.
void Age(const std::string& path) {
    SetModified(path, std::time(nullptr) - 3600);
    WaitUntilSettled(path);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// ---- The scan of a directory
// ---------------------------------------------------------------------

TEST(FontScan, OnlyFilesThatMayHoldUnlistedFacesAreExamined) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    WriteFile(dir.path() + "/pair.ttc", Collection({HandReadFace("A"), HandReadFace("B")}));
    WriteFile(dir.path() + "/single.ttf", HandReadFace("C"));
    WriteFile(dir.path() + "/notes.txt", Bytes{'t', 'e', 'x', 't'});
    WriteFile(dir.path() + "/.hidden.ttf", HandReadFace("D"));
    ASSERT_EQ(mkdir((dir.path() + "/sub.ttf").c_str(), 0700), 0);

    struct Case {
        const char* what;
        ListedFiles listed;
        std::vector<std::string> examined;
    };
    const Case cases[] = {
        {"nothing listed: every sfnt file", {}, {"pair.ttc", "single.ttf"}},
        {"one face of the collection listed", {{"pair.ttc", 0}}, {"pair.ttc", "single.ttf"}},
        {"both faces of the collection listed", {{"pair.ttc", 1}, {"pair.ttc", 0}}, {"single.ttf"}},
        {"everything listed", {{"pair.ttc", 0}, {"pair.ttc", 1}, {"single.ttf", 0}}, {}},
        {"a face index past the collection listed", {{"pair.ttc", 2}}, {"pair.ttc", "single.ttf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Sorted(standin::FilesToExamine(dir.path(), c.listed)), c.examined);
    }
}

TEST(FontScan, OnlyTheFacesOfACollectionThatFontconfigLeftOutAreRead) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    WriteFile(dir.path() + "/pair.ttc", Collection({HandReadFace("A"), HandReadFace("B")}));
    const ListedFiles listed{{"pair.ttc", 0}};
    const std::vector<standin::FaceFacts> faces =
        standin::UnlistedFacesIn(dir.path(), {"pair.ttc"}, listed);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].file.path, dir.path() + "/pair.ttc");
    EXPECT_EQ(faces[0].file.index, 1);
    EXPECT_TRUE(faces[0].readByHand);
    ASSERT_EQ(faces[0].records.size(), 1u);
    ASSERT_EQ(faces[0].records[0].text.size(), 2u);
    EXPECT_EQ(faces[0].records[0].text[1], 'B');
    // Gone meanwhile: nothing, and no failure.
    std::remove((dir.path() + "/pair.ttc").c_str());
    EXPECT_TRUE(standin::UnlistedFacesIn(dir.path(), {"pair.ttc"}, listed).empty());
}

TEST(FontScan, TheSummaryOfAListingIgnoresItsOrderOnly) {
    const auto summary = [](const ListedFiles& files) {
        ListedSummary s;
        for (const ListedFile& f : files) {
            s.Add(f.name, f.index);
        }
        return std::pair{s.hash, s.count};
    };
    const auto base = summary({{"a.ttf", 0}, {"b.ttc", 1}});
    EXPECT_EQ(summary({{"b.ttc", 1}, {"a.ttf", 0}}), base);
    EXPECT_NE(summary({{"a.ttf", 0}, {"b.ttc", 0}}), base);
    EXPECT_NE(summary({{"a.ttf", 0}, {"c.ttc", 1}}), base);
    EXPECT_NE(summary({{"a.ttf", 0}}), base);
}

// ---- Scans kept between runs
// ---------------------------------------------------------------------

class ScanCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fonts.path().empty());
        ASSERT_FALSE(cacheDir.path().empty());
        Age(fonts.path());
        listed.Add("kept.ttf", 0);
        bool settled = false;
        ASSERT_TRUE(standin::KeyOf(fonts.path(), listed, key, settled));
        ASSERT_TRUE(settled);
    }
    // A cache file holding one scan of `fonts`.
    void SaveOne() {
        ScanCache cache(path, cacheDir.path());
        cache.Record(fonts.path(), key, {"hidden.ttc"});
        ASSERT_TRUE(cache.Save());
    }

    TempDir fonts;
    TempDir cacheDir;
    std::string path = cacheDir.path() + "/sub/font-directories";
    ListedSummary listed;
    DirectoryKey key;
};

TEST_F(ScanCacheTest, AScanIsFoundUnderTheKeyItWasMadeUnderOnly) {
    SaveOne();
    const ScanCache cache(path);
    ASSERT_TRUE(cache.Loaded());
    const std::vector<std::string>* names = cache.Find(fonts.path(), key);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(*names, std::vector<std::string>{"hidden.ttc"});
    EXPECT_EQ(cache.Find(fonts.path() + "/other", key), nullptr);

    // Stale: a file added to the directory, or fontconfig listing it otherwise.
    WriteFile(fonts.path() + "/new.ttf", HandReadFace("N"));
    DirectoryKey now;
    bool settled = true;
    ASSERT_TRUE(standin::KeyOf(fonts.path(), listed, now, settled));
    EXPECT_FALSE(settled); // changed just now: its scan is not kept
    EXPECT_EQ(cache.Find(fonts.path(), now), nullptr);
    Age(fonts.path());
    ListedSummary more = listed;
    more.Add("new.ttf", 0);
    ASSERT_TRUE(standin::KeyOf(fonts.path(), more, now, settled));
    EXPECT_TRUE(settled);
    EXPECT_EQ(cache.Find(fonts.path(), now), nullptr);
    // The times as they were but the listing not: still stale.
    key.listedCount += 1;
    EXPECT_EQ(cache.Find(fonts.path(), key), nullptr);
}

// The names learnt of a folder's faces are kept under the folder's key with its scan, whichever
// comes first, and read back as they were (non-ASCII names, flags, face indices); under another
// key neither is found, and a face with more names than an entry holds is not kept.
TEST_F(ScanCacheTest, FaceNamesAreKeptWithTheScanUnderTheSameKeyOnly) {
    using standin::FaceNames;
    const FaceNames named{true, false, {u"Gubbi", u"\u00C9cole \u65E5\u672C", u""}};
    const FaceNames unusable{false, false, {}};
    {
        ScanCache cache(path, cacheDir.path());
        cache.RecordNames(fonts.path(), key, "Gubbi.ttf", 0, named);
        cache.RecordNames(fonts.path(), key, "pair.ttc", 3, unusable);
        EXPECT_EQ(cache.Find(fonts.path(), key), nullptr) << "names alone made a scan";
        cache.Record(fonts.path(), key, {"hidden.ttc"});
        FaceNames many{true, true, {}};
        many.names.assign(ScanCache::kMaxFaceNames + 1, u"x");
        cache.RecordNames(fonts.path(), key, "many.ttf", 0, many);
        FaceNames longName{true, true, {std::u16string(ScanCache::kMaxFaceNameUnits + 1, u'x')}};
        cache.RecordNames(fonts.path(), key, "long.ttf", 0, longName);
        ASSERT_TRUE(cache.Save());
    }
    const ScanCache cache(path);
    ASSERT_TRUE(cache.Loaded());
    ASSERT_NE(cache.Find(fonts.path(), key), nullptr) << "the scan was lost beside the names";
    const FaceNames* gubbi = cache.FindNames(fonts.path(), key, "Gubbi.ttf", 0);
    ASSERT_NE(gubbi, nullptr);
    EXPECT_EQ(*gubbi, named);
    const FaceNames* pair = cache.FindNames(fonts.path(), key, "pair.ttc", 3);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(*pair, unusable);
    EXPECT_EQ(cache.FindNames(fonts.path(), key, "pair.ttc", 0), nullptr);
    EXPECT_EQ(cache.FindNames(fonts.path(), key, "many.ttf", 0), nullptr);
    EXPECT_EQ(cache.FindNames(fonts.path(), key, "long.ttf", 0), nullptr);
    DirectoryKey other = key;
    other.ctimeNs += 1;
    EXPECT_EQ(cache.FindNames(fonts.path(), other, "Gubbi.ttf", 0), nullptr);

    // A scan under another key replaces the directory's entry, names and all.
    ScanCache again(path, cacheDir.path());
    again.Record(fonts.path(), other, {});
    EXPECT_EQ(again.FindNames(fonts.path(), other, "Gubbi.ttf", 0), nullptr);
    EXPECT_EQ(again.FindNames(fonts.path(), key, "Gubbi.ttf", 0), nullptr);
    // Names under another key replace the entry too: the old scan is gone.
    again.RecordNames(fonts.path(), key, "Gubbi.ttf", 0, named);
    EXPECT_EQ(again.Find(fonts.path(), other), nullptr);
    EXPECT_EQ(again.Find(fonts.path(), key), nullptr);
    ASSERT_NE(again.FindNames(fonts.path(), key, "Gubbi.ttf", 0), nullptr);
}

// A folder whose entries change while its modification time is put back as it was (as `cp -a`,
// `rsync -a` and `tar -x` do): the change time moved, so its scan is stale, and a folder whose
// modification time is old but whose change time is new is not settled. One entry replaced by
// another of a name as long keeps the folder's size and link count, so only the change time
// tells.
TEST_F(ScanCacheTest, AChangeBehindARestoredModificationTimeIsSeen) {
    WriteFile(fonts.path() + "/z.txt", Bytes(10, 'z'));
    SetModified(fonts.path(), 1'000'000'000);
    WaitUntilSettled(fonts.path());
    DirectoryKey before;
    bool settled = false;
    ASSERT_TRUE(standin::KeyOf(fonts.path(), listed, before, settled));
    ASSERT_TRUE(settled);
    {
        ScanCache cache(path, cacheDir.path());
        cache.Record(fonts.path(), before, {});
        ASSERT_TRUE(cache.Save());
    }

    ASSERT_EQ(unlink((fonts.path() + "/z.txt").c_str()), 0);
    WriteFile(fonts.path() + "/a.ttf", HandReadFace("A"));
    SetModified(fonts.path(), 1'000'000'000);
    DirectoryKey after;
    ASSERT_TRUE(standin::KeyOf(fonts.path(), listed, after, settled));
    EXPECT_EQ(after.mtimeNs, before.mtimeNs);
    EXPECT_FALSE(settled) << "the modification time is old, but the folder changed just now";
    EXPECT_EQ(ScanCache(path).Find(fonts.path(), after), nullptr) << "a stale scan was found";
    WaitUntilSettled(fonts.path());
    ASSERT_TRUE(standin::KeyOf(fonts.path(), listed, after, settled));
    EXPECT_EQ(ScanCache(path).Find(fonts.path(), after), nullptr) << "a stale scan was found";
    EXPECT_EQ(standin::FilesToExamine(fonts.path(), {}), std::vector<std::string>{"a.ttf"});
}

TEST_F(ScanCacheTest, ADamagedOrForeignFileIsNotTrustedAndIsReplaced) {
    SaveOne();
    const std::string good = ReadAll(path);
    ASSERT_GT(good.size(), 40u);
    // The same file with another format version, its hash made right again.
    std::string otherVersion = good.substr(0, good.size() - 8);
    otherVersion[8] = static_cast<char>(otherVersion[8] + 1);
    std::uint64_t hash = Fnv1a(otherVersion);
    for (int i = 0; i < 8; ++i, hash >>= 8) {
        otherVersion.push_back(static_cast<char>(hash & 0xFF));
    }
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a byte changed", flipped},
        {"cut short", good.substr(0, good.size() - 9)},
        {"empty", ""},
        {"foreign: another program's file", "# not a cache of ours\n"},
        {"another format version", otherVersion},
        {"trailing bytes", good + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        ScanCache cache(path);
        EXPECT_FALSE(cache.Loaded());
        EXPECT_EQ(cache.Find(fonts.path(), key), nullptr);
        cache.Record(fonts.path(), key, {});
        ASSERT_TRUE(cache.Save());
        const ScanCache again(path);
        EXPECT_TRUE(again.Loaded());
        EXPECT_NE(again.Find(fonts.path(), key), nullptr);
    }
    // Not a regular file: not read, and nothing blocks.
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(ScanCache(path).Loaded());
}

TEST_F(ScanCacheTest, ACacheThatCannotBeWrittenLeavesNothingBehind) {
    // A directory where the file should be: nothing read, and the rename over it fails.
    ASSERT_EQ(system(("mkdir -p '" + path + "/inside'").c_str()), 0);
    ScanCache cache(path);
    EXPECT_FALSE(cache.Loaded());
    cache.Record(fonts.path(), key, {});
    EXPECT_FALSE(cache.Save());
    // Only the directory is left in the folder: no temporary file.
    EXPECT_EQ(system(("test $(ls -A '" + cacheDir.path() + "/sub' | wc -l) -eq 1").c_str()), 0);
    EXPECT_EQ(system(("test -d '" + path + "/inside'").c_str()), 0);
}

// The inode of the file at `path` (0: none): a cache file written again is a new file renamed
// over the old one.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Only the directories of the current configuration are kept: the others are forgotten, and the
// file written again only when there was one to forget.
TEST_F(ScanCacheTest, TheDirectoriesOfAnotherConfigurationArePrunedOnWrite) {
    const std::string other = cacheDir.path(); // any directory will do as another one
    {
        ScanCache cache(path, cacheDir.path());
        cache.Record(fonts.path(), key, {"hidden.ttc"});
        cache.Record(other, key, {"x.ttf"});
        ASSERT_TRUE(cache.Save());
    }
    const ino_t written = InodeOf(path);
    {
        ScanCache cache(path, cacheDir.path());
        ASSERT_EQ(cache.Size(), 2u);
        cache.Prune({fonts.path(), other, "/not/there"});
        ASSERT_TRUE(cache.Save());
        EXPECT_EQ(InodeOf(path), written) << "written again with nothing to forget";
        cache.Prune({fonts.path()});
        ASSERT_TRUE(cache.Save());
        EXPECT_NE(InodeOf(path), written);
    }
    const ScanCache cache(path);
    ASSERT_TRUE(cache.Loaded());
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_NE(cache.Find(fonts.path(), key), nullptr);
    EXPECT_EQ(cache.Find(other, key), nullptr);
}

std::vector<std::string> Names(std::size_t count, std::size_t length) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i) + ".ttf";
        names.push_back(std::string(length - std::min(length, name.size()), 'f') + name);
    }
    return names;
}

// A scan of more names (or bytes) than an entry holds is kept as "too large" only: it is not
// found (the directory is scanned again), the rest of the cache still serves, and the same scan
// again does not write the file again. Many directories whose scans together pass the file's bound
// are kept in part: the file stays within it and can be read.
TEST_F(ScanCacheTest, AScanTooLargeToKeepIsMarkedOnceAndTheFileStaysBounded) {
    const std::string other = cacheDir.path();
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"one name too many", Names(ScanCache::kMaxNames + 1, 8)},
        {"too many bytes", Names(ScanCache::kMaxNames / 2, ScanCache::kMaxNameBytes / 2000 + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        {
            ScanCache cache(path, cacheDir.path());
            cache.Record(fonts.path(), key, c.names);
            cache.Record(other, key, {"x.ttf"});
            ASSERT_TRUE(cache.Save());
        }
        const ino_t written = InodeOf(path);
        EXPECT_LT(ReadAll(path).size(), 1024u);
        ScanCache cache(path, cacheDir.path());
        ASSERT_TRUE(cache.Loaded());
        EXPECT_EQ(cache.Find(fonts.path(), key), nullptr);
        EXPECT_NE(cache.Find(other, key), nullptr);
        cache.Record(fonts.path(), key, c.names); // the next run's scan, the same
        cache.Record(other, key, {"x.ttf"});
        ASSERT_TRUE(cache.Save());
        EXPECT_EQ(InodeOf(path), written) << "the file was written again for the same scans";
        // The directory changed: a scan that fits is kept again.
        DirectoryKey changed = key;
        changed.ctimeNs += 1;
        cache.Record(fonts.path(), changed, {"a.ttf"});
        ASSERT_TRUE(cache.Save());
        const ScanCache again(path);
        ASSERT_NE(again.Find(fonts.path(), changed), nullptr);
        EXPECT_EQ(*again.Find(fonts.path(), changed), std::vector<std::string>{"a.ttf"});
    }

    // 80 directories of 4000 names of 60 bytes each: 19 MB, past the file's 16 MiB.
    std::remove(path.c_str());
    {
        ScanCache cache(path, cacheDir.path());
        for (int i = 0; i < 80; ++i) {
            cache.Record("/fonts/" + std::to_string(i), key, Names(4000, 60));
        }
        ASSERT_TRUE(cache.Save());
    }
    const std::size_t size = ReadAll(path).size();
    EXPECT_LE(size, std::size_t{16} << 20);
    EXPECT_GT(size, std::size_t{12} << 20) << "more was left out than needed";
    const ScanCache cache(path);
    ASSERT_TRUE(cache.Loaded());
    EXPECT_EQ(cache.Size(), 80u);
    int found = 0;
    for (int i = 0; i < 80; ++i) {
        found += cache.Find("/fonts/" + std::to_string(i), key) != nullptr ? 1 : 0;
    }
    EXPECT_GT(found, 40);
    EXPECT_LT(found, 80);
}

// The cache file is made only below a cache or home folder that is there: not those folders
// themselves, nor anything above them.
TEST_F(ScanCacheTest, NoFolderIsMadeAboveWhereTheCacheMayBe) {
    const std::string absent = cacheDir.path() + "/absent";
    ScanCache cache(ScanCache::Location{absent + "/home", absent + "/home/.cache/m/f"});
    cache.Record(fonts.path(), key, {});
    EXPECT_FALSE(cache.Save());
    EXPECT_NE(access(absent.c_str(), F_OK), 0) << "a folder above the home folder was made";
    // The home folder there: what is below it is made.
    ASSERT_EQ(mkdir(absent.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((absent + "/home").c_str(), 0700), 0);
    EXPECT_TRUE(cache.Save());
    EXPECT_TRUE(ScanCache(absent + "/home/.cache/m/f").Loaded());
}

TEST(ScanCachePath, TheUsersCacheFolderIsTaken) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    const std::string savedHome = home != nullptr ? home : "";
    struct Case {
        const char* xdg; // null: unset
        const char* home;
        const char* within;
        const char* path;
    };
    const Case cases[] = {
        {"/var/cache/someone", "/home/someone", "/var/cache/someone",
         "/var/cache/someone/morvanteline/font-directories"},
        // Not absolute, or the root: ignored.
        {"relative", "/home/someone", "/home/someone",
         "/home/someone/.cache/morvanteline/font-directories"},
        {"/", "/home/someone", "/home/someone",
         "/home/someone/.cache/morvanteline/font-directories"},
        {"//./", "/home/someone", "/home/someone",
         "/home/someone/.cache/morvanteline/font-directories"},
        {"", "/home/someone", "/home/someone",
         "/home/someone/.cache/morvanteline/font-directories"},
        // Nowhere to keep it: every run scans.
        {nullptr, nullptr, "", ""},
        {"/", "/", "", ""},
        {nullptr, "home", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg != nullptr ? c.xdg : "(unset)") + " " +
                     (c.home != nullptr ? c.home : "(unset)"));
        c.xdg != nullptr ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
        c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        const ScanCache::Location location = ScanCache::DefaultLocation();
        EXPECT_EQ(location.within, c.within);
        EXPECT_EQ(location.path, c.path);
    }
    xdg != nullptr ? setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
    home != nullptr ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

} // namespace
