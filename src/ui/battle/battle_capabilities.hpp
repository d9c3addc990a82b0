// The enemy capability chips of the Battle tab: the built-in table of well-known ships with
// their radar, hydro, torpedo and concealment ranges, the name matching that finds a roster ship
// in it, the summary of one side, and the collapsible "ENEMY INTEL" section that shows it.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/format.hpp"

namespace tidebell::ui {

// Ranges in kilometres; absent when the ship has no such equipment or the table does not say.
struct ShipCapabilities {
    std::optional<float> radar;
    std::optional<float> hydro;
    std::optional<float> torpedo;
    std::optional<float> concealment;

    friend bool operator==(const ShipCapabilities&, const ShipCapabilities&) = default;
};

struct RadarEntry {
    std::string ship;
    float range = 0;
    std::uint32_t count = 0;
    friend bool operator==(const RadarEntry&, const RadarEntry&) = default;
};
struct HydroEntry {
    std::string ship;
    std::uint32_t count = 0;
    friend bool operator==(const HydroEntry&, const HydroEntry&) = default;
};
struct RangeEntry {
    std::string ship;
    float range = 0;
    friend bool operator==(const RangeEntry&, const RangeEntry&) = default;
};

struct CapabilitySummary {
    std::vector<RadarEntry> radar;        // longest range first, then by name
    std::vector<HydroEntry> hydro;        // first-seen order
    std::vector<RangeEntry> concealment;  // shortest range first, then by name
    std::optional<RangeEntry> torpedo_shortest;
    std::optional<RangeEntry> torpedo_longest;
    std::size_t ship_count = 0;
    std::size_t known_count = 0;
};

// Lower-cased, common Latin diacritics folded to plain letters ("ß" → "ss", "æ" → "ae",
// "œ" → "oe"), and everything but a–z and 0–9 dropped: "Großer Kurfürst" → "grosserkurfurst".
std::string normalize_ship_name(std::string_view name);

// The table's capabilities of the ship, matched by normalised name; none for an unknown or
// empty name. The table is built once, on first use, and shared by all threads.
std::optional<ShipCapabilities> ship_capabilities_for(std::string_view name);

// One side's ships (name, capabilities when known) in roster order condensed for the chips.
CapabilitySummary team_capability_summary(
    std::span<const std::pair<std::string, std::optional<ShipCapabilities>>> entries);

// Whether the summary holds anything the section would show.
bool capability_summary_has_data(const CapabilitySummary& summary);

// The header pills of the section with their colours, in order ("RADAR 2", "HYDRO 1",
// "TORP 10.5–20km").
std::vector<Badge> capability_header_pills(const CapabilitySummary& summary);

// The entries of the TORPS line.
std::vector<std::string> torpedo_entries(const CapabilitySummary& summary);

// The section's inside: the header row (toggling `open`, stored at once in the window's memory
// under `state_id`) and, when open, the RADAR, HYDRO, TORPS and SPOT 1ST lines.
void capability_chips(bool open, const CapabilitySummary& summary, ImGuiID state_id);

// The section in its framed strip with 8 px below, for the enemy rows' ship names; nothing when
// no enemy ship is in the table.
void enemy_capability_strip(std::span<const std::string> enemy_ship_names);

}  // namespace tidebell::ui
