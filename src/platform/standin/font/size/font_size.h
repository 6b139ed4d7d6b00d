// The size rule and the text metrics (font_size.cpp).
#pragma once

#include "font/face/face_tables.h"
#include "font/raster/font_scaler.h"
#include "platform.h"

namespace standin {

// The height a LOGFONTA asks for: its own, or the default cell for 0.
long long RequestedHeight(long long lfHeight);
// The em in pixels for a requested height (RequestedHeight) and a cell of `cellUnits` font units
// per `upem`.
long long PpemFor(long long height, long long cellUnits, long long upem);
// Font units in whole pixels through the face's scale.
int Scaled(long long units, const ScaledFace& face);
// Applies the size rule to the open face, by its line metrics and its VDMX table, and sizes it
// (its em, cell and scale); the text metrics of the sized face for a font realised with
// `charSet`. NotSized when the face cannot be sized.
FaceRead<TEXTMETRICW> SetSize(ScaledFace& face, const FaceMetrics& lines, const FaceTables& tables,
                              BYTE charSet, const LOGFONTA& lf);

} // namespace standin
