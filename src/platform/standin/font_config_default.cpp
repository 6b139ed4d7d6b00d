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
#include "font_config_default.h"

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    };
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (const FcChar8* dir = FcStrListNext(dirs)) {
            add(reinterpret_cast<const char*>(dir), nullptr);
        }
        FcStrListDone(dirs);
    }
    std::size_t lookedAt = 0;
    while (!queue.empty() && lookedAt++ < kMaxFoldersLookedAt) {
        const auto [folder, inode] = queue.front();
        queue.pop_front();
        std::vector<Inode>& children = survey.children[inode];
        for (const std::string& sub : SubfoldersOf(config, folder, survey.fifos, survey.caches)) {
            add(sub, &children);
        }
    }
    return survey;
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
    Survey survey = SurveyFolders(config);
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
