// FNV-1a, 64 bits: the checksum of the scan cache's file and the hash of the faces a directory
// lists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint64_t kFnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// One round of `value` taken whole, however wide it is.
inline std::uint64_t Fnv1aRound(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * kFnv1aPrime;
}

// One round a byte.
inline std::uint64_t Fnv1a(const void* data, std::size_t size, std::uint64_t hash = kFnv1aBasis) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = Fnv1aRound(hash, bytes[i]);
    }
    return hash;
}

} // namespace standin
