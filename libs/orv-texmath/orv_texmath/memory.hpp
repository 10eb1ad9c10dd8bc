// The failure of a formula whose reading, layout or drawing finds no more memory: an error of that
// formula, never the end of the program that sets it.
#pragma once

#include <orv_texmath/texmath.hpp>

namespace orv_texmath {

// Made after the work that ran out has been unwound and its memory given back.
inline Failure out_of_memory() { return Failure{"not enough memory to set the formula", std::nullopt}; }

}  // namespace orv_texmath
