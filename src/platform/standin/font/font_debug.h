// The font path's debug output (font_debug.cpp).
#pragma once

#include "font/font_outcome.h"

#include <string>

namespace standin {

// True when the debug output is asked for (STANDIN_FONT_DEBUG set, neither empty nor 0).
bool FontDebugOn();
// Writes one line of the debug output to the standard error, when it is asked for.
void FontDebugLine(const std::string& line);
// A few words for a fault, for the debug output.
const char* Describe(FontFault fault);

} // namespace standin
