// The tables of an sfnt face as typed views: the tags the font path asks for, and for each table
// it reads a small type built from the table's bounded bytes, or the fault that stops it.
#pragma once

#include "sfnt/sfnt_reader.h"

#include <cstdint>

namespace standin::sfnt {

// ---- Tags --------------------------------------------------------------------------------------

inline constexpr std::uint32_t kTagHead = Tag('h', 'e', 'a', 'd');
inline constexpr std::uint32_t kTagHhea = Tag('h', 'h', 'e', 'a');
inline constexpr std::uint32_t kTagHmtx = Tag('h', 'm', 't', 'x');
inline constexpr std::uint32_t kTagOs2 = Tag('O', 'S', '/', '2');
inline constexpr std::uint32_t kTagName = Tag('n', 'a', 'm', 'e');
inline constexpr std::uint32_t kTagPost = Tag('p', 'o', 's', 't');
inline constexpr std::uint32_t kTagGasp = Tag('g', 'a', 's', 'p');
inline constexpr std::uint32_t kTagVhea = Tag('v', 'h', 'e', 'a');
inline constexpr std::uint32_t kTagVmtx = Tag('v', 'm', 't', 'x');
inline constexpr std::uint32_t kTagVdmx = Tag('V', 'D', 'M', 'X');
inline constexpr std::uint32_t kTagGsub = Tag('G', 'S', 'U', 'B');

} // namespace standin::sfnt
