// Shared by the benchmark programs: canvases with known content, a scratch directory on the
// disk under test, and a private fontconfig setup that sees only the test font.
#pragma once

#include "platform.h"

#include <cstddef>
#include <string>

namespace bench {

// What a canvas holds. Drawing: runs of a few colours (white paper, black strokes, grey edges),
// the kind of picture the program makes. Noise: every pixel a different colour, the worst case
// for a conversion that maps colours.
enum class Content { Drawing, Noise };

// A 24-bit section bitmap, width x height, rows stored bottom row first, filled with content.
// Null when the platform cannot make it.
HBITMAP MakeCanvas(LONG width, LONG height, Content content);

// Bytes of a 24-bit image with rows padded to 4 bytes, and of its BMP file.
std::size_t ImageBytes(LONG width, LONG height, int bpp = 24);
std::size_t BmpFileBytes(LONG width, LONG height);

// The directory the file benchmarks write into: $MORV_BENCH_DIR, else the build's scratch folder;
// created when missing.
std::string ScratchDir();

// Points fontconfig at a configuration naming only a folder that holds the test font (copied
// there), with a cache of its own. Must run before anything uses fontconfig. Returns false when
// the font cannot be copied or the configuration written.
bool UseTestFontOnly();

// Ends the process with status 2 after writing the message to standard error.
[[noreturn]] void Die(const std::string& message);

} // namespace bench
