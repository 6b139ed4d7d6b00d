// Writes the characters that the vertical-writing form turns a quarter turn to a C++ header of
// sorted, disjoint, inclusive ranges, so that the stand-in answers from that table and links
// nothing of ICU.
//
//   turning_table MEASURED OUT
//
// MEASURED is the reference's turning as measured over the Basic Multilingual Plane
// (vertical_turns.txt, written by tests/wine/turning.py): comment lines starting with '#', then
// lines "FIRST LAST CLASS", hexadecimal code points, in order and disjoint, CLASS "turned" or
// "unturned". A code point it does not list (U+0000, the surrogates, every plane above the
// first) turns when ICU, which the build links this program against, gives it the Unicode
// Vertical_Orientation U or Tu.
//
// The header is written next to OUT and renamed to OUT once complete. Exit status 0 on success,
// 1 when MEASURED cannot be read or is malformed or OUT cannot be written, 2 for a wrong command
// line.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Range {
    UChar32 first;
    UChar32 last;
};

constexpr UChar32 kMeasuredEnd = 0xFFFF; // the measurement covers the first plane

bool VerticalOrientationUpright(UChar32 codePoint) {
    const int orientation = u_getIntPropertyValue(codePoint, UCHAR_VERTICAL_ORIENTATION);
    return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

std::optional<UChar32> ParseHex(const std::string& text) {
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || value > kMeasuredEnd) {
        return std::nullopt;
    }
    return static_cast<UChar32>(value);
}

// The measured classes: -1 for a code point the file does not list, else 0 or 1 (turned).
bool ReadMeasured(const char* path, std::vector<signed char>& measured, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the file";
        return false;
    }
    measured.assign(kMeasuredEnd + 1, -1);
    long previousLast = -1;
    int number = 0;
    int ranges = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string firstText, lastText, cls, extra;
        fields >> firstText >> lastText >> cls;
        const std::optional<UChar32> first = ParseHex(firstText);
        const std::optional<UChar32> last = ParseHex(lastText);
        if (!first || !last || *first > *last || (cls != "turned" && cls != "unturned") ||
            (fields >> extra)) {
            error = "line " + std::to_string(number) + ": not FIRST LAST turned|unturned";
            return false;
        }
        if (*first <= previousLast) {
            error = "line " + std::to_string(number) + ": ranges out of order or overlapping";
            return false;
        }
        previousLast = *last;
        for (UChar32 c = *first; c <= *last; ++c) {
            measured[static_cast<std::size_t>(c)] = cls == "turned" ? 1 : 0;
        }
        ++ranges;
    }
    if (ranges == 0) {
        error = "no range";
        return false;
    }
    return true;
}

std::vector<Range> TurnedRanges(const std::vector<signed char>& measured) {
    std::vector<Range> ranges;
    for (UChar32 c = 0; c <= UCHAR_MAX_VALUE; ++c) {
        const bool listed = c <= kMeasuredEnd && measured[static_cast<std::size_t>(c)] >= 0;
        // Rule: the reference's measured class where there is one, else Vertical_Orientation U
        // or Tu (docs/rendering-rules.md, "Which characters turn").
        const bool turned =
            listed ? measured[static_cast<std::size_t>(c)] == 1 : VerticalOrientationUpright(c);
        if (!turned) {
            continue;
        }
        if (!ranges.empty() && ranges.back().last == c - 1) {
            ranges.back().last = c;
        } else {
            ranges.push_back({c, c});
        }
    }
    return ranges;
}

std::string Header(const std::vector<Range>& ranges) {
    UVersionInfo icu;
    UVersionInfo unicode;
    u_getVersion(icu);
    u_getUnicodeVersion(unicode);
    char icuText[U_MAX_VERSION_STRING_LENGTH];
    char unicodeText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icuText);
    u_versionToString(unicode, unicodeText);

    std::string text;
    text += "// Generated at build time by turning_table from vertical_turns.txt and, for the code "
            "points\n// it does not list, ICU ";
    text += icuText;
    text += " (Unicode ";
    text += unicodeText;
    text += "); do not edit.\n"
            "// The code points the vertical-writing form turns: sorted, disjoint, inclusive "
            "ranges.\n"
            "#pragma once\n\n"
            "#include \"font/form/vertical_orientation.h\"\n\n"
            "namespace standin {\n\n"
            "inline constexpr CodePointRange kTurnedRanges[] = {\n";
    char line[64];
    for (const Range& range : ranges) {
        std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X},\n",
                      static_cast<unsigned>(range.first), static_cast<unsigned>(range.last));
        text += line;
    }
    text += "};\n\n} // namespace standin\n";
    return text;
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: turning_table MEASURED OUT\n");
        return 2;
    }
    std::vector<signed char> measured;
    std::string error;
    if (!ReadMeasured(argv[1], measured, error)) {
        std::fprintf(stderr, "turning_table: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<Range> ranges = TurnedRanges(measured);
    if (ranges.empty()) {
        std::fprintf(stderr, "turning_table: no character turns\n");
        return 1;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::path partial = out;
    partial += ".partial";
    std::error_code removeError;
    if (!WriteWhole(partial, Header(ranges))) {
        std::fprintf(stderr, "turning_table: cannot write %s\n", partial.c_str());
        std::filesystem::remove(partial, removeError);
        return 1;
    }
    std::error_code renameError;
    std::filesystem::rename(partial, out, renameError);
    if (renameError) {
        std::fprintf(stderr, "turning_table: cannot rename %s to %s: %s\n", partial.c_str(),
                     out.c_str(), renameError.message().c_str());
        std::filesystem::remove(partial, removeError);
        return 1;
    }
    return 0;
}
