// The written files decoded by a decoder this project did not write (Pillow, run as a child
// process with MORV_PYTHON) must show exactly the colours GetPixel read before saving. Linux
// only.
#include "bitmap_output.h"
#include "bmp_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#ifndef MORV_PYTHON
#error "MORV_PYTHON must name the Python interpreter that has Pillow"
#endif

namespace {

using namespace bmptest;

// Prints the format, size and mode, then one line per row from the top: 0xRRGGBB per pixel.
constexpr const char* kDecoder = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
print(im.format, im.width, im.height)
px = im.convert("RGB").load()
for y in range(im.height):
    print(" ".join("%02x%02x%02x" % px[x, y] for x in range(im.width)))
)";

// The defaults remain when the child could not be run or printed nothing, and the test's format
// and size checks then fail.
struct Decoded {
    std::string format;
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // from the top row
};

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

Decoded DecodeWithPillow(const std::string& script, const std::string& bmp) {
    Decoded d;
    const std::string command = std::string(MORV_PYTHON) + " '" + script + "' '" + bmp + "'";
    FILE* raw = popen(command.c_str(), "r");
    if (raw == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return d;
    }
    std::string out;
    char buffer[4096];
    // Reads to the end of the output before pclose, so a child with more output than the pipe
    // holds can finish writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, raw)) > 0;) {
        out.append(buffer, n);
    }
    const int status = pclose(raw);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is noted
    // and whatever was printed is still parsed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " failed";
    std::istringstream in(out);
    in >> d.format >> d.width >> d.height;
    // Extraction skips line ends as well as blanks, so the rows join into one sequence from the
    // top, the order MakePicture uses.
    for (std::string hex; in >> hex;) {
        // Red is in the high byte here: ff8000 becomes red 255, green 128, blue 0.
        const unsigned long rgb = std::stoul(hex, nullptr, 16);
        d.pixels.push_back(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    return d;
}

class PillowDecodeTest : public ScratchDirTest, public ::testing::WithParamInterface<Subject> {};

TEST_P(PillowDecodeTest, DecodesToWhatGetPixelRead) {
    const Subject s = GetParam();
    UniqueBitmap hbm;
    const std::vector<COLORREF> read = MakePicture(s, hbm);
    // MakePicture only reports a failure, so the test has to stop here itself.
    ASSERT_NE(hbm, nullptr);
    const int rows = s.height < 0 ? -s.height : s.height;
    const std::string path = PathOf("picture.bmp");
    ASSERT_TRUE(SaveBitmapToFile(path.c_str(), hbm.get()));

    const std::string script = PathOf("decode.py");
    WriteBytes(script, kDecoder);
    const Decoded d = DecodeWithPillow(script, path);
    EXPECT_EQ(d.format, "BMP");
    EXPECT_EQ(d.width, s.width);
    EXPECT_EQ(d.height, rows);
    // Must be fatal, because the loop below indexes both vectors by the same count.
    ASSERT_EQ(d.pixels.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Stops at the first difference. The index is turned back into a position for the message:
        // at width 7, index 17 is pixel (3, 2).
        ASSERT_TRUE(SameColour(s.bpp, read[i], d.pixels[i]))
            << "pixel (" << i % static_cast<std::size_t>(s.width) << ", "
            << i / static_cast<std::size_t>(s.width) << "): read " << std::hex << read[i]
            << ", Pillow " << d.pixels[i];
    }
}

// The sizes cover different paddings: 13 pixels at 24 bpp need one byte, 30 need two, and 9 pixels
// at 32 bpp none. The negative height makes a top-down canvas. Labels become test names, so they
// must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, PillowDecodeTest,
    ::testing::Values(Subject{"RunnerCanvas", 24, 30, 30, false},
                      Subject{"OddCanvas", 24, 13, 7, false},
                      Subject{"TopDownCanvas", 24, 7, -5, false},
                      Subject{"OnePixel", 24, 1, 1, false}, Subject{"Section1", 1, 9, 5, false},
                      Subject{"Section4", 4, 9, 5, false}, Subject{"Section8", 8, 9, 5, false},
                      Subject{"Section16", 16, 9, 5, false}, Subject{"Section32", 32, 9, 5, false},
                      Subject{"Ddb8FromBits", 8, 5, 3, true, true},
                      Subject{"Ddb24FromBits", 24, 7, 5, true, true}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
