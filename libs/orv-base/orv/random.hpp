// Randomness from the system: getrandom(2), falling back to /dev/urandom where the call is
// missing.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <span>

namespace orv {

// Fills `out` completely; an interrupted call is repeated. The error is the system's.
Result<> random_bytes(std::span<std::uint8_t> out);
// A random 64-bit number, for seeding generators.
Result<std::uint64_t> random_u64();

}  // namespace orv
