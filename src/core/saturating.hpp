// Float-to-integer steps of the readers and analyses, in one place.
#pragma once

#include <cstdint>

namespace tidebell {

// A float truncated toward zero and held to the signed 64-bit range; not-a-number gives 0.
std::int64_t saturating_i64(double value);

}  // namespace tidebell
