// fontconfig's default configuration, made by the stand-in as fontconfig makes it (its files,
// then its fonts) after looking at the font folders fontconfig will read itself, so that no
// folder keeps it from finishing (font_config_default.cpp).
#pragma once

#include <cstddef>

namespace standin {

// Makes fontconfig's default configuration current, unless one was made current from outside
// (the test seam StandinResetFontCaches says so) or already made here. Called before the stand-in
// first asks fontconfig for its current configuration.
void MakeDefaultConfigurationOnce();

// Told by StandinResetFontCaches: the configuration is the caller's.
void ConfigurationMadeOutside();

// Above this many paths to the folders fontconfig will read, every path after the first to a
// folder is left out.
inline constexpr std::size_t kMaxFolderPaths = 10000;
// The most folders looked at; past them, the rest are left to fontconfig as they are.
inline constexpr std::size_t kMaxFoldersLookedAt = 65536;

} // namespace standin
