// Writes which features of a font a character drawn alone in the horizontal form goes through to
// a C++ header of sorted, disjoint, inclusive ranges, so that the stand-in answers from a table
// and links nothing of ICU.
//
//   shaping_table MEASURED OUT
//
// MEASURED is the reference's shaping of lone characters as measured over the Basic Multilingual
// Plane (lone_shaping.txt, written by tests/wine/shaping.py): comment lines starting with '#',
// then lines "FIRST LAST WHAT", hexadecimal code points, in order and disjoint; WHAT is either
// "apart" or feature tags of four letters separated by commas, optionally followed by
// "+decomposed", then by "@" and the script tag the features are looked up in, then by "|" and
// the features that apply in a font with a positional feature (the Arabic shaper's).
//
// From ICU, which the build links this program against: for a listed character of the Common,
// Inherited or Unknown script (whose features are not looked up in a named script), the scripts
// it is used with (its Script_Extensions, then the script most of its block's characters are of
// or used with);
// and the isolated presentation form of each Arabic letter that has one (the characters of
// decomposition type <isolated> whose decomposition is that letter alone).
//
// The header is written next to OUT and renamed to OUT once complete. Exit status 0 on success,
// 1 when MEASURED cannot be read or is malformed or OUT cannot be written, 2 for a wrong command
// line.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Range {
    unsigned long first = 0;
    unsigned long last = 0;
    std::string features; // "ccmp locl"
    std::string script;   // "latn", or empty: the character's own
    std::string scripts;  // ISO 15924 codes, "Arab Syrc", for a character of no script of its own
    std::string withFina; // "calt isol ..."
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

// "ccmp,locl" as "ccmp locl"; false when a tag is not four lower-case letters or there is none.
bool ParseTags(const std::string& list, std::string& out) {
    std::stringstream tags(list);
    std::string tag;
    while (std::getline(tags, tag, ',')) {
        if (tag.size() != 4 ||
            !std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            return false;
        }
        out += (out.empty() ? "" : " ") + tag;
    }
    return !out.empty();
}

// "ccmp,locl+decomposed@latn|isol" into its parts.
bool ParseWhat(std::string what, Range& range) {
    if (what == "apart") {
        range.apart = true;
        return true;
    }
    if (const std::size_t bar = what.find('|'); bar != std::string::npos) {
        if (!ParseTags(what.substr(bar + 1), range.withFina)) {
            return false;
        }
        what.resize(bar);
    }
    if (const std::size_t at = what.find('@'); at != std::string::npos) {
        range.script = what.substr(at + 1);
        what.resize(at);
        if (range.script.size() != 4) {
            return false;
        }
    }
    const std::string suffix = "+decomposed";
    if (what.size() > suffix.size() && what.ends_with(suffix)) {
        range.decomposed = true;
        what.resize(what.size() - suffix.size());
    }
    return ParseTags(what, range.features);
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

bool OfNoScript(UScriptCode script) {
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

// The script most of each block's characters are of or used with.
std::map<int, UScriptCode> BlockScripts() {
    std::map<int, std::map<UScriptCode, int>> counts;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        UScriptCode scripts[32];
        UErrorCode status = U_ZERO_ERROR;
        const int count = uscript_getScriptExtensions(c, scripts, 32, &status);
        for (int i = 0; U_SUCCESS(status) && i < count; ++i) {
            if (!OfNoScript(scripts[i])) {
                ++counts[ublock_getCode(c)][scripts[i]];
            }
        }
    }
    std::map<int, UScriptCode> scripts;
    for (const auto& [block, byScript] : counts) {
        scripts[block] =
            std::max_element(byScript.begin(), byScript.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
    }
    return scripts;
}

// The scripts a character of no script of its own is used with, as ISO 15924 codes; empty for
// a character with a script of its own.
std::string ScriptsOf(UChar32 c, const std::map<int, UScriptCode>& blockScripts) {
    UErrorCode status = U_ZERO_ERROR;
    if (!OfNoScript(uscript_getScript(c, &status))) {
        return "";
    }
    UScriptCode extensions[32];
    status = U_ZERO_ERROR;
    const int count = uscript_getScriptExtensions(c, extensions, 32, &status);
    std::string scripts;
    for (int i = 0; U_SUCCESS(status) && i < count; ++i) {
        if (!OfNoScript(extensions[i])) {
            scripts +=
                (scripts.empty() ? "" : " ") + std::string(uscript_getShortName(extensions[i]));
        }
    }
    if (const auto it = blockScripts.find(ublock_getCode(c)); it != blockScripts.end()) {
        const std::string block = uscript_getShortName(it->second);
        if (scripts.find(block) == std::string::npos) {
            scripts += (scripts.empty() ? "" : " ") + block;
        }
    }
    return scripts;
}

// The ranges split where the scripts of the characters of no script of their own change.
std::vector<Range> WithScripts(const std::vector<Range>& ranges) {
    const std::map<int, UScriptCode> blockScripts = BlockScripts();
    std::vector<Range> out;
    for (const Range& range : ranges) {
        for (unsigned long c = range.first; c <= range.last; ++c) {
            Range one = range;
            one.first = one.last = c;
            if (!range.apart && range.script.empty()) {
                one.scripts = ScriptsOf(static_cast<UChar32>(c), blockScripts);
            }
            if (!out.empty() && out.back().last + 1 == c && out.back().features == one.features &&
                out.back().script == one.script && out.back().scripts == one.scripts &&
                out.back().withFina == one.withFina && out.back().decomposed == one.decomposed &&
                out.back().apart == one.apart) {
                out.back().last = c;
            } else {
                out.push_back(one);
            }
        }
    }
    return out;
}

struct IsolatedForm {
    UChar32 letter;
    UChar32 form;
};

// The presentation forms of the Arabic blocks whose decomposition is <isolated> one letter.
std::vector<IsolatedForm> IsolatedForms() {
    std::vector<IsolatedForm> forms;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) {
        return forms;
    }
    for (UChar32 c = 0xFB50; c <= 0xFEFF; ++c) {
        if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != U_DT_ISOLATED) {
            continue;
        }
        UChar decomposition[8];
        status = U_ZERO_ERROR;
        const int32_t length = unorm2_getRawDecomposition(nfkd, c, decomposition, 8, &status);
        if (U_SUCCESS(status) && length == 1) {
            forms.push_back({decomposition[0], c});
        }
    }
    std::sort(forms.begin(), forms.end(),
              [](const IsolatedForm& a, const IsolatedForm& b) { return a.letter < b.letter; });
    return forms;
}

bool Write(const std::filesystem::path& out, const std::vector<Range>& ranges) {
    const std::filesystem::path partial = out.string() + ".partial";
    {
        std::ofstream file(partial);
        file << "// Written by shaping_table from lone_shaping.txt and ICU; do not edit.\n"
             << "#pragma once\n\n"
             << "namespace standin {\n\n"
             << "inline constexpr LoneShaping kLoneShaping[] = {\n";
        for (const Range& r : ranges) {
            char line[320];
            std::snprintf(line, sizeof line,
                          "    {0x%04lX, 0x%04lX, \"%s\", \"%s\", \"%s\", \"%s\", %s, %s},\n",
                          r.first, r.last, r.features.c_str(), r.script.c_str(), r.scripts.c_str(),
                          r.withFina.c_str(), r.decomposed ? "true" : "false",
                          r.apart ? "true" : "false");
            file << line;
        }
        file << "};\n\n"
             << "inline constexpr IsolatedForm kIsolatedForms[] = {\n";
        for (const IsolatedForm& f : IsolatedForms()) {
            char line[64];
            std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X},\n",
                          static_cast<unsigned>(f.letter), static_cast<unsigned>(f.form));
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
    if (!Write(argv[2], WithScripts(ranges))) {
        std::fprintf(stderr, "shaping_table: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
