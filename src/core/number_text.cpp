#include "core/number_text.hpp"

namespace tidebell {

std::string format_thousands(std::int64_t n) {
    // The magnitude in unsigned arithmetic, so that the smallest value has one too.
    const std::uint64_t magnitude =
        n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (n < 0) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t still_to_come = digits.size() - i;
        if (i > 0 && still_to_come % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace tidebell
