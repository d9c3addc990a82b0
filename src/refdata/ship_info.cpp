/*
 * Turns raw fields of a ship record into display text. The tier indexes a fixed table of numerals
 * and the nation key is looked up by a linear scan; each has a fallback for values outside its
 * table. No state is kept between calls.
 */
#include "refdata/ship_info.hpp"

#include <array>
#include <utility>

#include "core/decimal.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

std::optional<std::int64_t> parse_ship_id(std::string_view text) {
    return parse_decimal_i64(text);
}

std::string tier_roman(const ShipInfo& ship) {
    static constexpr std::array<std::string_view, 13> kNumerals = {
        "", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    // The range check must come before the cast, which would turn a negative tier into a huge
    // index. Tiers -1 and 13 come out as "-1" and "13".
    if (ship.tier >= 0 && ship.tier <= 12) {
        return std::string(kNumerals[static_cast<std::size_t>(ship.tier)]);
    }
    return std::to_string(ship.tier);
}

std::string nation_display_name(const ShipInfo& ship) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kNations = {{
        {"usa", "U.S.A."},
        {"ussr", "U.S.S.R."},
        {"japan", "Japan"},
        {"germany", "Germany"},
        {"uk", "U.K."},
        {"france", "France"},
        {"italy", "Italy"},
        {"pan_asia", "Pan-Asia"},
        {"pan_america", "Pan-America"},
        {"commonwealth", "Commonwealth"},
        {"europe", "Europe"},
        {"netherlands", "Netherlands"},
        {"spain", "Spain"},
    }};
    for (const auto& [key, name] : kNations) {
        if (ship.nation == key) return std::string(name);
    }
    return title_case_letter_runs(ship.nation);
}

}  // namespace tidebell
