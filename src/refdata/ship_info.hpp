// The record of one ship in the ship database, its id as text, and its display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tidebell {

struct ShipInfo {
    std::int64_t ship_id = 0;
    std::string name;
    std::int64_t tier = 0;   // 0 when the source gives none
    std::string ship_class;  // "CV", "BB", "CA", "DD", "SS" or empty
    std::string nation;      // the publisher's nation key ("usa", "pan_asia", ...) or empty
    bool is_test = false;    // a test, demonstration or unavailable ship
    std::string contour;     // path of the contour image on the icon server, or empty

    bool operator==(const ShipInfo&) const = default;
};

using ShipMap = std::unordered_map<std::int64_t, ShipInfo>;

// A ship id from its decimal text: optional "+" or "-", then ASCII digits only, no overflow.
std::optional<std::int64_t> parse_ship_id(std::string_view text);

// "I" to "XII" for tiers 1 to 12, empty for 0, the decimal text otherwise.
std::string tier_roman(const ShipInfo& ship);

// The nation key's display name ("U.S.A.", "Pan-Asia", ...); keys outside the table
// title-cased, an empty key empty.
std::string nation_display_name(const ShipInfo& ship);

}  // namespace tidebell
