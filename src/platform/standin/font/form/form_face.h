// The face as the forms draw with it: sized (the raster's part), with its tables and the HarfBuzz
// face over them.
#pragma once

#include "font/form/harfbuzz.h"
#include "font/raster/font_scaler.h"
#include "sfnt/sfnt_reader.h"

namespace standin {

struct FormFace : ScaledFace {
    sfnt::FaceTables tables; // the file `face` reads and its table directory
    HbFace hbFace;           // over `tables`; made when HarfBuzz is first asked about the font
};

} // namespace standin
