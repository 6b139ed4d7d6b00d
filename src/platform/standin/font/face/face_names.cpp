// Which font answers to a face name.
//
// The platform lists a font under the family (name ID 1) and the full name (name ID 4) of its
// name records: every language and encoding of the Windows platform, or, for a name ID the font
// has no Windows record of, the records of the other platforms. A face name finds a font when it
// equals one of these names ignoring case and the record's leading spaces; trailing and inner
// spaces, style words, the typographic family (16), the WWS family (21) and the PostScript name
// (6) do not count. A font with name records but no family record is listed under an empty
// family: it answers to no name, and is the first substitute (see Substitute).
#include "font/face/face_names.h"

#include <algorithm>

namespace standin {
namespace {

// Platforms whose names are stored as big-endian UTF-16.
constexpr std::uint16_t kPlatformUnicode = 0;
constexpr std::uint16_t kPlatformWindows = 3;
// The name IDs the platform lists a face under.
constexpr std::uint16_t kFamily = 1;
constexpr std::uint16_t kFullName = 4;

} // namespace

// A name record's text as UTF-16 code units: big-endian UTF-16 on the Unicode and Windows
// platforms, one byte a character on the others. Rule: the text ends at the first NUL.
std::u16string NameText(const NameRecord& name) {
    std::u16string text;
    if (name.platformId == kPlatformWindows || name.platformId == kPlatformUnicode) {
        const sfnt::BigEndian units(name.text);
        for (std::size_t i = 0; i + 1 < units.Size(); i += 2) {
            text.push_back(static_cast<char16_t>(units.U16Or(i, 0)));
        }
    } else {
        for (const std::uint8_t byte : name.text) {
            text.push_back(static_cast<char16_t>(byte));
        }
    }
    return text.substr(0, text.find(u'\0'));
}

char16_t Folded(char16_t c) {
    const bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<char16_t>(c + 0x20) : c;
}

// Rule: case and the listed name's leading spaces do not count; trailing and inner spaces do.
bool NamesMatch(const std::u16string& listed, const std::u16string& wanted) {
    const std::size_t start = listed.find_first_not_of(u' ');
    if (start == std::u16string::npos || listed.size() - start != wanted.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (Folded(listed[start + i]) != Folded(wanted[i])) {
            return false;
        }
    }
    return true;
}

std::u16string Wide(const std::string& name) {
    std::u16string wide;
    for (const char c : name) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Rule: for each of the family and the full name, the Windows records, or the other platforms'
// when there is none.
std::vector<std::u16string> ListedNames(const std::vector<NameRecord>& records,
                                        std::uint16_t only) {
    std::vector<std::u16string> names;
    for (const std::uint16_t id : {kFamily, kFullName}) {
        if (only != 0 && id != only) {
            continue;
        }
        const bool windows = std::any_of(records.begin(), records.end(), [&](const auto& r) {
            return r.nameId == id && r.platformId == kPlatformWindows;
        });
        for (const NameRecord& record : records) {
            if (record.nameId == id && (record.platformId == kPlatformWindows) == windows) {
                names.push_back(NameText(record));
            }
        }
    }
    return names;
}

// A family record that starts with NUL lists the face under an empty family, as having none does.
bool HasFamilyRecord(const std::vector<NameRecord>& records) {
    const std::vector<std::u16string> families = ListedNames(records, kFamily);
    return std::any_of(families.begin(), families.end(),
                       [](const std::u16string& family) { return !family.empty(); });
}

// The first listed full name, case folded: faces without a full name are all one face to the
// platform.
std::u16string FullNameKey(const std::vector<NameRecord>& records) {
    const std::vector<std::u16string> full = ListedNames(records, kFullName);
    std::u16string key = full.empty() ? std::u16string{} : full.front();
    std::transform(key.begin(), key.end(), key.begin(), Folded);
    return key;
}

bool AnswersTo(const std::vector<NameRecord>& records, const std::u16string& wanted) {
    return AnswersTo(ListedNames(records), wanted);
}

bool AnswersTo(const std::vector<std::u16string>& listed, const std::u16string& wanted) {
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::u16string& name) { return NamesMatch(name, wanted); });
}

} // namespace standin
