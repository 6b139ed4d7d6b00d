// The name rules, over name records and strings (face_names.cpp).
#pragma once

#include "sfnt/sfnt_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// The name records the rules read: platform, encoding, language, name ID and the text's bytes as
// stored (sfnt_reader.h).
using NameRecord = sfnt::NameRecord;

// A name record's text as UTF-16 code units, up to its first NUL.
std::u16string NameText(const NameRecord& name);
// The platform's case folding of a name's character (ASCII and Latin-1 capitals).
char16_t Folded(char16_t c);
// True when a listed name equals the requested one, ignoring case and the listed name's leading
// spaces.
bool NamesMatch(const std::u16string& listed, const std::u16string& wanted);
// The face name of a LOGFONTA as UTF-16 (the ANSI code page's ASCII and Latin-1 range).
std::u16string Wide(const std::string& name);
// The names the platform lists a face under (its families and full names, or only the given
// name ID), read from its name records.
std::vector<std::u16string> ListedNames(const std::vector<NameRecord>& records,
                                        std::uint16_t only = 0);
// True when the face is listed under a family whose text is not empty.
bool HasFamilyRecord(const std::vector<NameRecord>& records);
// The face's full name as the platform tells its faces apart (case folded; empty when none).
std::u16string FullNameKey(const std::vector<NameRecord>& records);
// True when one of the face's listed names matches `wanted`.
bool AnswersTo(const std::vector<NameRecord>& records, const std::u16string& wanted);
// The same over the names a face is listed under (ListedNames).
bool AnswersTo(const std::vector<std::u16string>& listed, const std::u16string& wanted);

} // namespace standin
