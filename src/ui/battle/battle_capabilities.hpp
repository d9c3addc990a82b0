// The enemy capability chips of the Battle tab: the summary of one side's ships with their
// radar, hydro, torpedo and concealment ranges (from the program's capability table, looked up
// once per roster), and the collapsible "ENEMY INTEL" section that shows it.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/ship_capabilities.hpp"
#include "ui/format.hpp"

namespace tidebell::ui {

// A ship of a roster by name with its capabilities when the table knows it.
using ShipCapabilityEntry = std::pair<std::string, std::optional<ShipCapabilities>>;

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

// One side's ships (name, capabilities when known) in roster order condensed for the chips.
CapabilitySummary team_capability_summary(std::span<const ShipCapabilityEntry> entries);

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

// The section in its framed strip with 8 px below, for the enemy rows' ships; nothing when no
// enemy ship is in the table.
void enemy_capability_strip(std::span<const ShipCapabilityEntry> enemy_ships);

}  // namespace tidebell::ui
