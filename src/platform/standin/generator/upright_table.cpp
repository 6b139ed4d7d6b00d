// Writes the characters that stand upright in vertical text (Unicode Vertical_Orientation U or
// Tu), as ICU answers for every code point, to a C++ header of sorted, disjoint, inclusive ranges.
// The build runs it against the ICU it is made with, so that the stand-in answers the property
// from that table and links nothing of ICU.
//
//   upright_table OUT
//
// The header is written next to OUT and renamed to OUT once complete. Exit status 0 on success,
// 1 when the file cannot be written, 2 for a wrong command line.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Range {
    UChar32 first;
    UChar32 last;
};

bool StandsUpright(UChar32 codePoint) {
    const int orientation = u_getIntPropertyValue(codePoint, UCHAR_VERTICAL_ORIENTATION);
    return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

std::vector<Range> UprightRanges() {
    std::vector<Range> ranges;
    for (UChar32 c = 0; c <= UCHAR_MAX_VALUE; ++c) {
        if (!StandsUpright(c)) {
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
    text += "// Generated at build time by upright_table from ICU ";
    text += icuText;
    text += " (Unicode ";
    text += unicodeText;
    text += "); do not edit.\n"
            "// The code points whose Vertical_Orientation is U or Tu: sorted, disjoint, inclusive "
            "ranges.\n"
            "#pragma once\n\n"
            "#include \"vertical_orientation.h\"\n\n"
            "namespace standin {\n\n"
            "inline constexpr CodePointRange kUprightRanges[] = {\n";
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
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: upright_table OUT\n");
        return 2;
    }
    const std::vector<Range> ranges = UprightRanges();
    if (ranges.empty()) {
        std::fprintf(stderr, "upright_table: ICU reports no upright character\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::path partial = out;
    partial += ".partial";
    std::error_code error;
    if (!WriteWhole(partial, Header(ranges))) {
        std::fprintf(stderr, "upright_table: cannot write %s\n", partial.c_str());
        std::filesystem::remove(partial, error);
        return 1;
    }
    std::filesystem::rename(partial, out, error);
    if (error) {
        std::fprintf(stderr, "upright_table: cannot rename %s to %s: %s\n", partial.c_str(),
                     out.c_str(), error.message().c_str());
        std::filesystem::remove(partial, error);
        return 1;
    }
    return 0;
}
