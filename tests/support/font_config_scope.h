// fontconfig's current configuration replaced for a scope, for tests that decide which fonts the
// stand-in sees.
#pragma once

#include "standin_font_caches.h"

#include <fontconfig/fontconfig.h>

namespace morv_test {

// Makes `config` fontconfig's current configuration for the scope, taking over the caller's
// reference to it, then puts back the configuration that was current before. The stand-in's font
// caches are reset at both ends, so that the scope starts from nothing learnt and leaves nothing
// learnt under its fonts behind.
class CurrentFontConfig {
public:
    explicit CurrentFontConfig(FcConfig* config) : previous_(FcConfigReference(nullptr)) {
        FcConfigSetCurrent(config); // the current configuration holds its own reference
        FcConfigDestroy(config);
        StandinResetFontCaches();
    }
    ~CurrentFontConfig() {
        StandinResetFontCaches();
        FcConfigSetCurrent(previous_);
        FcConfigDestroy(previous_);
    }
    CurrentFontConfig(const CurrentFontConfig&) = delete;
    CurrentFontConfig& operator=(const CurrentFontConfig&) = delete;

private:
    FcConfig* previous_;
};

} // namespace morv_test
