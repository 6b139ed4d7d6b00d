// fontconfig reads a font folder itself, opening every file in it with FreeType, when its cache
// of the folder is missing or out of date, and it does so while it makes its default
// configuration (on the first call that needs one). Two things in such a folder keep it from
// ever finishing: a FIFO, whose opening waits for a writer that never comes, and folders linked
// to more than once (two links in each of 40 nested folders to the next one), which it reads
// under every path that leads to them, 2^40 times. So the stand-in makes that configuration
// itself, as fontconfig would (FcInitLoadConfig, then FcConfigBuildFonts), after looking at the
// folders fontconfig will read, with fontconfig's own caches where they are up to date:
//   - the FIFOs in the folders it will read itself are held open for writing while it reads, so
//     that its opening of one returns at once (FreeType then refuses a file of no bytes, as it
//     refuses any FIFO);
//   - when the paths to the folders are more than kMaxFolderPaths, every path after the first to
//     a folder is left out (a <rejectfont> glob, which fontconfig applies to the folders it finds
//     in others), so that each folder is read once.
// Nothing else changes: with neither, the configuration is the one fontconfig makes.
// A survey that found neither FIFOs nor a folder reached twice, with every folder it looked at
// read for FIFOs and settled, is kept in the user's cache folder (font-folders, beside the kept
// scans) as the folders it looked at under their identities (device, inode, modification and
// change times); while every one of them is as it was, a later run makes the configuration without
// looking again (a FIFO or a folder added anywhere changes the times of the folder it is in).
#include "font/face/catalogue/font_config_default.h"

#include "font/face/catalogue/font_scan_cache.h"

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace standin {
namespace {

bool madeOutside = false;
bool made = false;

using Inode = std::pair<dev_t, ino_t>;

// What the folders fontconfig will read hold: each folder once, the folders under it (by inode),
// the paths after the first that lead to a folder, and the FIFOs of the folders it reads itself.
struct Survey {
    std::map<Inode, std::vector<Inode>> children;
    std::vector<Inode> tops;
    std::vector<std::string> topPaths; // fontconfig's font folders, in its order
    std::vector<std::string> looked;   // the folders looked at, the top ones first, each once
    std::size_t topCount = 0;          // of `looked`, the top ones
    bool finished = false;             // every folder found was looked at
    std::vector<std::string> repeatedPaths;
    std::vector<std::string> fifos;
    // fontconfig's caches of the folders, loaded while looking and held until it has read them
    // for the configuration: it then takes the loaded cache of a file it finds unchanged instead
    // of mapping the file again.
    std::vector<FcCache*> caches;
};

std::string Join(const std::string& folder, const char* name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folders under `folder` that fontconfig will read: those its up-to-date cache names, or else
// those it finds reading the folder, as it does (names not starting with a dot), with the FIFOs
// found on the way.
std::vector<std::string> SubfoldersOf(FcConfig* config, const std::string& folder,
                                      std::vector<std::string>& fifos,
                                      std::vector<FcCache*>& caches) {
    std::vector<std::string> subfolders;
    if (FcCache* cache =
            FcDirCacheLoad(reinterpret_cast<const FcChar8*>(folder.c_str()), config, nullptr)) {
        for (int i = 0; i < FcCacheNumSubdir(cache); ++i) {
            subfolders.emplace_back(reinterpret_cast<const char*>(FcCacheSubdir(cache, i)));
        }
        caches.push_back(cache);
        return subfolders;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return subfolders;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = Join(folder, entry->d_name);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            subfolders.push_back(path);
        } else if (S_ISFIFO(st.st_mode)) {
            fifos.push_back(path);
        }
    }
    closedir(dir);
    return subfolders;
}

Survey SurveyFolders(FcConfig* config) {
    Survey survey;
    std::map<Inode, bool> seen;
    std::deque<std::pair<std::string, Inode>> queue;
    const auto add = [&](const std::string& path, std::vector<Inode>* into) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return;
        }
        const Inode inode{st.st_dev, st.st_ino};
        (into != nullptr ? *into : survey.tops).push_back(inode);
        if (seen.count(inode) != 0) {
            survey.repeatedPaths.push_back(path);
            return;
        }
        seen[inode] = true;
        queue.emplace_back(path, inode);
        survey.looked.push_back(path);
    };
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (const FcChar8* dir = FcStrListNext(dirs)) {
            survey.topPaths.emplace_back(reinterpret_cast<const char*>(dir));
            add(survey.topPaths.back(), nullptr);
        }
        FcStrListDone(dirs);
    }
    survey.topCount = survey.looked.size();
    std::size_t lookedAt = 0;
    while (!queue.empty() && lookedAt++ < kMaxFoldersLookedAt) {
        const auto [folder, inode] = queue.front();
        queue.pop_front();
        std::vector<Inode>& children = survey.children[inode];
        for (const std::string& sub : SubfoldersOf(config, folder, survey.fifos, survey.caches)) {
            add(sub, &children);
        }
    }
    survey.finished = queue.empty();
    return survey;
}

// ---- The survey kept between runs

constexpr char kFoldersMagic[8] = {'M', 'O', 'R', 'V', 'F', 'O', 'L', 'D'};
constexpr std::uint32_t kFoldersVersion = 1;
constexpr std::size_t kMaxFoldersFile = std::size_t{4} << 20;

struct FolderState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;

    friend bool operator==(const FolderState&, const FolderState&) = default;
};

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The folder's identity now; false when it is not a folder. `settled`: old enough that a change
// within the clock's granularity would show (the same rule as the kept scans').
bool StateOf(const std::string& path, FolderState& state, bool& settled) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    state = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool fine = st.st_ctim.tv_nsec != 0;
    settled = Nanoseconds(now) - std::max(state.mtimeNs, state.ctimeNs) >=
              (fine ? kSettledFineAfterNs : kSettledAfterNs);
    return true;
}

// True when the folder holds a FIFO among the entries fontconfig reads (names not starting with
// a dot), or cannot be read.
bool HoldsFifo(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return true;
    }
    bool fifo = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (entry->d_type == DT_FIFO) {
            fifo = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            fifo = stat(Join(folder, entry->d_name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        }
        if (fifo) {
            break;
        }
    }
    closedir(dir);
    return fifo;
}

template <typename T> void Put(std::string& out, T value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(bits & 0xFF));
        bits >>= 8;
    }
}

template <typename T> bool Take(const std::string& in, std::size_t end, std::size_t& at, T& out) {
    if (sizeof(T) > end - at) {
        return false;
    }
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(in[at + i]);
    }
    at += sizeof(T);
    out = static_cast<T>(value);
    return true;
}

// The kept survey's file: fontconfig's font folders in its order (a missing one with an identity
// of zeros), then the folders found under them, each with its identity.
struct KeptSurvey {
    std::size_t topCount = 0;
    std::vector<std::pair<std::string, FolderState>> folders;
};

std::string Encoded(const KeptSurvey& kept) {
    std::string bytes(kFoldersMagic, sizeof kFoldersMagic);
    Put(bytes, kFoldersVersion);
    Put(bytes, static_cast<std::uint32_t>(kept.topCount));
    Put(bytes, static_cast<std::uint32_t>(kept.folders.size()));
    for (const auto& [path, state] : kept.folders) {
        Put(bytes, static_cast<std::uint32_t>(path.size()));
        bytes += path;
        Put(bytes, state.device);
        Put(bytes, state.inode);
        Put(bytes, state.mtimeNs);
        Put(bytes, state.ctimeNs);
    }
    Put(bytes, KeptHash(bytes));
    return bytes;
}

bool Decoded(const std::string& bytes, KeptSurvey& kept) {
    if (bytes.size() < sizeof kFoldersMagic + 8 + 8 ||
        std::memcmp(bytes.data(), kFoldersMagic, sizeof kFoldersMagic) != 0) {
        return false;
    }
    const std::size_t end = bytes.size() - 8;
    std::size_t at = end;
    std::uint64_t stored = 0;
    if (!Take(bytes, bytes.size(), at, stored) || stored != KeptHash(bytes.substr(0, end))) {
        return false;
    }
    at = sizeof kFoldersMagic;
    std::uint32_t version = 0;
    std::uint32_t tops = 0;
    std::uint32_t count = 0;
    if (!Take(bytes, end, at, version) || version != kFoldersVersion ||
        !Take(bytes, end, at, tops) || !Take(bytes, end, at, count) || tops > count ||
        count > kMaxFoldersLookedAt) {
        return false;
    }
    kept.topCount = tops;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t size = 0;
        if (!Take(bytes, end, at, size) || size == 0 || size > end - at) {
            return false;
        }
        std::string path = bytes.substr(at, size);
        at += size;
        FolderState state;
        if (!Take(bytes, end, at, state.device) || !Take(bytes, end, at, state.inode) ||
            !Take(bytes, end, at, state.mtimeNs) || !Take(bytes, end, at, state.ctimeNs)) {
            return false;
        }
        kept.folders.emplace_back(std::move(path), state);
    }
    return at == end;
}

// True when the kept survey is of the configuration's folders and every folder it looked at is
// as it was: looking again would find what it found, nothing to guard against.
bool KeptSurveyHolds(FcConfig* config, const std::string& bytes) {
    KeptSurvey kept;
    if (!Decoded(bytes, kept)) {
        return false;
    }
    std::size_t top = 0;
    bool same = true;
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (const FcChar8* dir = FcStrListNext(dirs)) {
            same = same && top < kept.topCount &&
                   kept.folders[top].first == reinterpret_cast<const char*>(dir);
            ++top;
        }
        FcStrListDone(dirs);
    }
    if (!same || top != kept.topCount) {
        return false;
    }
    for (const auto& [path, state] : kept.folders) {
        FolderState now;
        bool settled = false;
        if (!StateOf(path, now, settled)) {
            now = FolderState{};
        }
        if (now != state) {
            return false;
        }
    }
    return true;
}

// The survey to keep: one that found nothing to guard against, with every folder it looked at
// settled and holding no FIFO (also those whose fontconfig cache was up to date, which fontconfig
// would read itself should that cache go). Empty when there is none to keep.
std::string SurveyToKeep(const Survey& survey) {
    if (!survey.finished || !survey.fifos.empty() || !survey.repeatedPaths.empty()) {
        return {};
    }
    KeptSurvey kept;
    kept.topCount = survey.topPaths.size();
    for (const std::string& folder : survey.topPaths) {
        FolderState state;
        bool settled = false;
        if (!StateOf(folder, state, settled)) {
            state = FolderState{}; // not there (or not a folder): fontconfig reads nothing of it
        } else if (!settled || HoldsFifo(folder)) {
            return {};
        }
        kept.folders.emplace_back(folder, state);
    }
    for (std::size_t i = survey.topCount; i < survey.looked.size(); ++i) {
        FolderState state;
        bool settled = false;
        if (!StateOf(survey.looked[i], state, settled) || !settled || HoldsFifo(survey.looked[i])) {
            return {};
        }
        kept.folders.emplace_back(survey.looked[i], state);
    }
    return Encoded(kept);
}

// How many paths lead to the folders from the top ones, counted up to `limit` (a link back to a
// folder on the way counts nothing: fontconfig does not read a folder inside itself).
std::size_t PathCount(const Survey& survey, std::size_t limit) {
    std::map<Inode, std::size_t> memo;
    std::map<Inode, bool> onTheWay;
    const auto count = [&](const auto& self, const Inode& inode) -> std::size_t {
        if (const auto known = memo.find(inode); known != memo.end()) {
            return known->second;
        }
        if (onTheWay[inode]) {
            return 0;
        }
        onTheWay[inode] = true;
        std::size_t total = 1;
        if (const auto found = survey.children.find(inode); found != survey.children.end()) {
            for (const Inode& child : found->second) {
                total += self(self, child);
                if (total > limit) {
                    total = limit + 1;
                    break;
                }
            }
        }
        onTheWay[inode] = false;
        return memo[inode] = total;
    };
    std::size_t total = 0;
    for (const Inode& top : survey.tops) {
        total += count(count, top);
        if (total > limit) {
            return limit + 1;
        }
    }
    return total;
}

// The paths as <rejectfont> globs; a path holding a glob's own characters cannot be one.
std::string RejectGlobs(const std::vector<std::string>& paths) {
    std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig><selectfont><rejectfont>";
    for (const std::string& path : paths) {
        if (path.find_first_of("*?[]") != std::string::npos) {
            continue;
        }
        conf += "<glob>";
        for (const char c : path) {
            switch (c) {
            case '&':
                conf += "&amp;";
                break;
            case '<':
                conf += "&lt;";
                break;
            case '>':
                conf += "&gt;";
                break;
            default:
                conf += c;
            }
        }
        conf += "</glob>";
    }
    return conf + "</rejectfont></selectfont></fontconfig>\n";
}

} // namespace

void ConfigurationMadeOutside() {
    madeOutside = true;
}

void MakeDefaultConfigurationOnce() {
    if (made || madeOutside) {
        return;
    }
    made = true;
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr) {
        return; // fontconfig makes its own, or none
    }
    // The kept survey, beside the kept scans of the font directories.
    const ScanCache::Location location = ScanCache::DefaultLocation();
    const std::string keptPath =
        location.path.empty()
            ? std::string{}
            : location.path.substr(0, location.path.rfind('/') + 1) + "font-folders";
    std::string keptBytes;
    const bool keptRead = !keptPath.empty() && ReadKeptFile(keptPath, keptBytes, kMaxFoldersFile);
    Survey survey;
    if (!keptRead || !KeptSurveyHolds(config, keptBytes)) {
        survey = SurveyFolders(config);
        if (!keptPath.empty()) {
            if (const std::string keep = SurveyToKeep(survey); !keep.empty() && keep != keptBytes) {
                WriteKeptFile(location.within, keptPath, keep);
            }
        }
    }
    if (PathCount(survey, kMaxFolderPaths) > kMaxFolderPaths && !survey.repeatedPaths.empty()) {
        const std::string globs = RejectGlobs(survey.repeatedPaths);
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(globs.c_str()),
                                       FcFalse);
    }
    std::vector<int> held;
    for (const std::string& fifo : survey.fifos) {
        const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            held.push_back(fd);
        }
    }
    const bool built = FcConfigBuildFonts(config) == FcTrue;
    for (const int fd : held) {
        close(fd);
    }
    for (FcCache* cache : survey.caches) {
        FcDirCacheUnload(cache);
    }
    if (built) {
        FcConfigSetCurrent(config);
    }
    FcConfigDestroy(config); // the current configuration holds its own reference
}

} // namespace standin
