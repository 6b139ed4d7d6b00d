// The size rule and the text metrics (font_size.cpp).
#pragma once

#include "font/face/face_facts.h"

namespace standin {

// The height a LOGFONTA asks for: its own, or the default cell for 0.
long long RequestedHeight(long long lfHeight);
// The em in pixels for a requested height (RequestedHeight) and a cell of `cellUnits` font units
// per `upem`.
long long PpemFor(long long height, long long cellUnits, long long upem);
// Font units in whole pixels through the font's scale.
int Scaled(long long units, const RealizedFont& font);
// Applies the size rule to the font's open face and fills its sizes and text metrics (with the
// font's character set, which it must hold already); NotSized when the face cannot be sized.
FaceRead<void> SetSize(RealizedFont& font, const LOGFONTA& lf);

} // namespace standin
