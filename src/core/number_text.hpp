// Whole numbers as texts for people: decimal digits grouped in threes.
#pragma once

#include <cstdint>
#include <string>

namespace tidebell {

// Decimal digits grouped by "," in threes, "-" in front when negative: 1234567 → "1,234,567".
std::string format_thousands(std::int64_t n);

}  // namespace tidebell
