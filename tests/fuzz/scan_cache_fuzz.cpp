// Fuzz target: the file of font-directory scans kept between runs. Each input is the file's
// bytes. Reading it never fails otherwise than by leaving the cache empty; a file that was read
// holds entries within their bounds, and written again after one more scan (with the names of one
// of its faces) it is read back whole, with that scan in it. A file that was not read is replaced
// by one holding the new scan only.
#include "font/face/catalogue/font_scan_cache.h"
#include "fuzz_support.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

const morvfuzz::TempDir& Scratch() {
    static const morvfuzz::TempDir scratch("morv-fuzz-scan-cache");
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = Scratch().path();
    FUZZ_CHECK(!folder.empty());
    const std::string path = folder + "/font-directories";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }

    standin::ScanCache cache(path, folder);
    const std::size_t held = cache.Size();
    FUZZ_CHECK(cache.Loaded() || held == 0);

    // One more scan, of a directory no input names (the scratch folder's name is made anew), and
    // the file written again: read back, it holds what it held and the new scan (a cache at its
    // most directories starts again with the new one alone).
    standin::DirectoryKey key;
    key.inode = size;
    key.ctimeNs = static_cast<std::int64_t>(held);
    const std::string directory = folder + "/new/";
    const std::vector<std::string> names = {"a.ttc", "b.ttf"};
    cache.Record(directory, key, names);
    const standin::FaceNames faceNames{true, false, {u"Gubbi", u"\u65E5"}};
    cache.RecordNames(directory, key, "a.ttc", 1, faceNames);
    const std::size_t now = held < standin::ScanCache::kMaxDirectories ? held + 1 : 1;
    FUZZ_CHECK(cache.Size() == now);
    FUZZ_CHECK(cache.Save());

    const standin::ScanCache again(path, folder);
    FUZZ_CHECK(again.Loaded());
    FUZZ_CHECK(again.Size() == now);
    const std::vector<std::string>* found = again.Find(directory, key);
    FUZZ_CHECK(found != nullptr && *found == names);
    const standin::FaceNames* foundNames = again.FindNames(directory, key, "a.ttc", 1);
    FUZZ_CHECK(foundNames != nullptr && *foundNames == faceNames);
    key.listedCount += 1;
    FUZZ_CHECK(again.Find(directory, key) == nullptr);

    // Only the new directory kept: the file is written again with it alone.
    standin::ScanCache pruned(path, folder);
    pruned.Prune({directory});
    FUZZ_CHECK(pruned.Size() == 1);
    FUZZ_CHECK(pruned.Save());
    FUZZ_CHECK(standin::ScanCache(path, folder).Size() == 1);
    return 0;
}
