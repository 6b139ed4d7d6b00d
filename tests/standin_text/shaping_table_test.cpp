// The stand-in's table of characters shaped when drawn alone, generated at build time from the
// measured file (lone_shaping.txt): the table answers as the file for every code point of the
// first plane and nothing beyond, and a few characters of each measured class.
#include "font/form/font_shaping.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The file's entries, code point by code point, as "features[+decomposed][@script][|features]" or
// "apart".
std::map<char32_t, std::string> Measured() {
    std::map<char32_t, std::string> measured;
    std::ifstream in(MORV_LONE_SHAPING);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        unsigned long first = 0;
        unsigned long last = 0;
        std::string what;
        fields >> std::hex >> first >> last >> what;
        for (unsigned long c = first; c <= last; ++c) {
            measured[static_cast<char32_t>(c)] = what;
        }
    }
    return measured;
}

std::string Entry(char32_t c) {
    const standin::LoneShaping* entry = standin::LoneShapingOf(c);
    if (entry == nullptr) {
        return "";
    }
    if (entry->apart) {
        return "apart";
    }
    const auto listed = [](std::string tags) {
        for (char& ch : tags) {
            ch = ch == ' ' ? ',' : ch;
        }
        return tags;
    };
    const std::string script = entry->script;
    const std::string withFina = entry->withFina;
    return listed(entry->features) + (entry->decomposed ? "+decomposed" : "") +
           (script.empty() ? "" : "@" + script) + (withFina.empty() ? "" : "|" + listed(withFina));
}

TEST(LoneShaping, TableAnswersAsTheMeasuredFile) {
    const std::map<char32_t, std::string> measured = Measured();
    ASSERT_GT(measured.size(), 1000u) << MORV_LONE_SHAPING;
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto found = measured.find(c);
        const std::string expected = found != measured.end() ? found->second : "";
        if (Entry(c) != expected && ++differences <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": table \""
                          << Entry(c) << "\", file \"" << expected << "\"";
        }
    }
}

// A few characters of each class the measurement tells apart.
TEST(LoneShaping, MeasuredClasses) {
    const std::pair<char32_t, const char*> cases[] = {
        {0x0041, ""},                                   // Latin: no feature
        {0x05B0, ""},                                   // Hebrew point: none
        {0x05D0, "ccmp"},                               // Hebrew letter
        {0xFB31, "ccmp"},                               // Hebrew presentation form
        {0x0E33, "ccmp"},                               // Thai
        {0x0EB3, "ccmp"},                               // Lao
        {0x0E83, "ccmp,locl@latn"},                     // unassigned in the Lao block
        {0x0627, "rlig|calt,dlig,isol,liga,mset"},      // Arabic letter with an isolated form
        {0x067C, "rlig|calt,ccmp,dlig,isol,liga,mset"}, // Arabic letter without one
        {0x0710, "rlig|calt,ccmp,dlig,liga"},           // Syriac alaph: no isol
        {0x0800, "ccmp,locl@latn"},                     // Samaritan
        {0x0CC0, "abvs,akhn,blws,calt,cjct,half,haln,nukt,pref,pres,pstf,psts,rphf+decomposed"},
        {0x0DDA, "apart"}, // Sinhala two-part vowel: its first part, then itself
        {0x304B, ""},      // kana
        {0x4E00, ""},      // ideograph
    };
    for (const auto& [c, expected] : cases) {
        EXPECT_EQ(Entry(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

} // namespace
