// Writes which features of a font a character drawn alone in the horizontal form goes through to
// a C++ header of sorted, disjoint, inclusive ranges, so that the stand-in answers from a table.
//
//   shaping_table MEASURED OUT
//
// MEASURED is the reference's shaping of lone characters as measured over the Basic Multilingual
// Plane (lone_shaping.txt, written by tests/wine/shaping.py): comment lines starting with '#',
// then lines "FIRST LAST WHAT", hexadecimal code points, in order and disjoint; WHAT is either
// "apart" or feature tags of four letters separated by commas, optionally followed by
// "+decomposed".
//
// The header is written next to OUT and renamed to OUT once complete. Exit status 0 on success,
// 1 when MEASURED cannot be read or is malformed or OUT cannot be written, 2 for a wrong command
// line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Range {
    unsigned long first = 0;
    unsigned long last = 0;
    std::string features; // "ccmp locl"
    bool decomposed = false;
    bool apart = false;
};

bool ParseHex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return *end == '\0';
}

// "ccmp,locl+decomposed" into its parts; false when a tag is not four letters.
bool ParseWhat(std::string what, Range& range) {
    if (what == "apart") {
        range.apart = true;
        return true;
    }
    const std::string suffix = "+decomposed";
    if (what.size() > suffix.size() && what.ends_with(suffix)) {
        range.decomposed = true;
        what.resize(what.size() - suffix.size());
    }
    std::stringstream tags(what);
    std::string tag;
    while (std::getline(tags, tag, ',')) {
        if (tag.size() != 4) {
            return false;
        }
        for (char c : tag) {
            if (c < 'a' || c > 'z') {
                return false;
            }
        }
        range.features += (range.features.empty() ? "" : " ") + tag;
    }
    return !range.features.empty();
}

bool Read(const char* path, std::vector<Range>& ranges, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the file";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string first, last, what, rest;
        Range range;
        if (!(fields >> first >> last >> what) || (fields >> rest) ||
            !ParseHex(first, range.first) || !ParseHex(last, range.last) ||
            range.first > range.last || !ParseWhat(what, range) ||
            (!ranges.empty() && range.first <= ranges.back().last)) {
            error = "line " + std::to_string(number) + " is not FIRST LAST WHAT in order";
            return false;
        }
        ranges.push_back(range);
    }
    return true;
}

bool Write(const std::filesystem::path& out, const std::vector<Range>& ranges) {
    const std::filesystem::path partial = out.string() + ".partial";
    {
        std::ofstream file(partial);
        file << "// Written by shaping_table from lone_shaping.txt; do not edit.\n"
             << "#pragma once\n\n"
             << "namespace standin {\n\n"
             << "inline constexpr LoneShaping kLoneShaping[] = {\n";
        char line[160];
        for (const Range& r : ranges) {
            std::snprintf(line, sizeof line, "    {0x%04lX, 0x%04lX, \"%s\", %s, %s},\n", r.first,
                          r.last, r.features.c_str(), r.decomposed ? "true" : "false",
                          r.apart ? "true" : "false");
            file << line;
        }
        file << "};\n\n} // namespace standin\n";
        if (!file.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, out, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shaping_table MEASURED OUT\n");
        return 2;
    }
    std::vector<Range> ranges;
    std::string error;
    if (!Read(argv[1], ranges, error)) {
        std::fprintf(stderr, "shaping_table: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!Write(argv[2], ranges)) {
        std::fprintf(stderr, "shaping_table: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
