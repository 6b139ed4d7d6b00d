// Test-only reset of the stand-in's font caches. The font catalogue keeps what it learns (the
// faces of font files fontconfig left out, the code pages of files it opened) while fontconfig's
// current configuration stays the same, and starts afresh under another one; a test that changes
// the files of a font folder under the same configuration, or swaps configurations, resets them
// so that nothing learnt before can leak into it. The program never calls this.
#pragma once

extern "C" {

// Forgets everything the font catalogue has learnt. Fonts already realised are not affected.
void StandinResetFontCaches(void);

} // extern "C"
