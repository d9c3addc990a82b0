/*
 * Condenses one side's ships into a short summary and draws it as a collapsible section. Entries
 * go through team_capability_summary once per call of enemy_capability_strip. The resulting
 * summary then feeds the header pills, the torpedo lines and the rows shown when the section is
 * open. Whether the section is open is not held in the program's own state but in ImGui's window
 * storage, under an ID that enemy_capability_strip makes, reads and hands to capability_chips for
 * writing. A summary without data stops the strip before it touches that storage or takes up
 * space.
 */
#include "ui/battle/battle_capabilities.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "ui/battle/battle_idle.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// Each colour serves the pill and the row of its capability. kTorps also paints the section title
// and kSpot the fold triangle, so changing either alters the header too.
constexpr Colour kRadar = rgb(0xd6b05c);
constexpr Colour kHydro = rgb(0x5cb892);
constexpr Colour kTorps = rgb(0xe06b63);
constexpr Colour kSpot = rgb(0x7e8c9a);

// Adds up the ships behind the entries, not the entries: two ships of one name and one of another
// are two entries and give 3. An empty list gives 0, which keeps its pill out of the header.
std::uint32_t total(const auto& entries) {
    std::uint32_t n = 0;
    for (const auto& e : entries)
        n += e.count;
    return n;
}

bool same_range(float a, float b) {
    // The tolerance is absolute. From 1.0 upwards neighbouring floats lie at least FLT_EPSILON
    // apart, so there this amounts to exact equality.
    return std::fabs(a - b) < FLT_EPSILON;
}

}  // namespace

CapabilitySummary team_capability_summary(std::span<const ShipCapabilityEntry> entries) {
    CapabilitySummary s;
    // One pass in roster order. Ships are matched by name with a linear search, which leaves one
    // entry per name in the radar, hydro and concealment lists.
    for (const auto& [name, caps] : entries) {
        ++s.ship_count;
        // A ship without capabilities still counts in ship_count, and that difference is what
        // makes the header show its "known" text.
        if (!caps) continue;
        ++s.known_count;
        if (caps->radar) {
            const auto it = std::find_if(s.radar.begin(), s.radar.end(),
                                         [&](const RadarEntry& e) { return e.ship == name; });
            // A repeated name only raises the count; the range stays the one from its first
            // appearance.
            if (it != s.radar.end())
                ++it->count;
            else
                s.radar.push_back({name, *caps->radar, 1});
        }
        if (caps->hydro) {
            const auto it = std::find_if(s.hydro.begin(), s.hydro.end(),
                                         [&](const HydroEntry& e) { return e.ship == name; });
            if (it != s.hydro.end())
                ++it->count;
            else
                s.hydro.push_back({name, 1});
        }
        if (caps->torpedo) {
            const float t = *caps->torpedo;
            // The first ship with torpedoes sets both ends, so the two optionals are either both
            // filled or both empty. The strict comparisons let the earlier ship keep its place on
            // a tie. Ranges 10, 8, 8, 12 leave the second ship as shortest and the fourth as
            // longest.
            if (!s.torpedo_shortest || t < s.torpedo_shortest->range)
                s.torpedo_shortest = RangeEntry{name, t};
            if (!s.torpedo_longest || t > s.torpedo_longest->range)
                s.torpedo_longest = RangeEntry{name, t};
        }
        if (caps->concealment) {
            const auto it = std::find_if(s.concealment.begin(), s.concealment.end(),
                                         [&](const RangeEntry& e) { return e.ship == name; });
            // A repeated name keeps its smallest concealment range, as this list has no count.
            if (it != s.concealment.end())
                it->range = std::min(it->range, *caps->concealment);
            else
                s.concealment.push_back({name, *caps->concealment});
        }
    }
    std::stable_sort(s.radar.begin(), s.radar.end(), [](const RadarEntry& a, const RadarEntry& b) {
        // Names are unique within the list, so range and then name settle the order completely,
        // whatever the roster order was.
        if (a.range != b.range) return a.range > b.range;
        return a.ship < b.ship;
    });
    std::stable_sort(s.concealment.begin(), s.concealment.end(),
                     [](const RangeEntry& a, const RangeEntry& b) {
                         if (a.range != b.range) return a.range < b.range;
                         return a.ship < b.ship;
                     });
    return s;
}

bool capability_summary_has_data(const CapabilitySummary& s) {
    return !s.radar.empty() || !s.hydro.empty() || s.torpedo_shortest || !s.concealment.empty();
}

std::vector<Badge> capability_header_pills(const CapabilitySummary& s) {
    std::vector<Badge> pills;
    if (const auto n = total(s.radar); n > 0) pills.push_back({fmt::format("RADAR {}", n), kRadar});
    if (const auto n = total(s.hydro); n > 0) pills.push_back({fmt::format("HYDRO {}", n), kHydro});
    // Both ends are tested because both are dereferenced below. Equal ends collapse into a single
    // figure instead of a span.
    if (s.torpedo_shortest && s.torpedo_longest) {
        const float lo = s.torpedo_shortest->range;
        const float hi = s.torpedo_longest->range;
        pills.push_back({same_range(lo, hi) ? fmt::format("TORP {}km", spot_range_text(hi))
                                            : fmt::format("TORP {}–{}km", spot_range_text(lo),
                                                          spot_range_text(hi)),
                         kTorps});
    }
    return pills;
}

std::vector<std::string> torpedo_entries(const CapabilitySummary& s) {
    if (!s.torpedo_shortest || !s.torpedo_longest) return {};
    const RangeEntry& lo = *s.torpedo_shortest;
    const RangeEntry& hi = *s.torpedo_longest;
    // One line is enough only when the range and the ship agree. A name that appears with two
    // different ranges still gets the short and the long line.
    if (same_range(lo.range, hi.range) && lo.ship == hi.ship)
        return {fmt::format("{} {}km", lo.ship, spot_range_text(lo.range))};
    return {fmt::format("short {}km ({})", spot_range_text(lo.range), lo.ship),
            fmt::format("long {}km ({})", spot_range_text(hi.range), hi.ship)};
}

void capability_chips(bool open, const CapabilitySummary& summary, ImGuiID state_id) {
    // Only the vertical spacing changes, to 6 px between the header and the rows. The matching pop
    // is the last statement, so an early return added in between would leave the style stack
    // unbalanced.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    const float width = ImGui::GetContentRegionAvail().x;

    const TextStyle title{FontFamily::Display, 13.0f, kTorps};
    const TextStyle known_style{FontFamily::Proportional, 9.5f, rgb(0x687684)};
    const std::vector<Badge> pills = capability_header_pills(summary);
    // Stays empty when all ships are known. With 12 ships of which 9 are in the table it reads
    // "9/12 known".
    const std::string known =
        summary.known_count < summary.ship_count
            ? fmt::format("{}/{} known", summary.known_count, summary.ship_count)
            : std::string();
    // The height has to be settled before anything is drawn, since the click area and the row both
    // use it.
    float height = std::max(12.0f, text_size("ENEMY INTEL", title).y);
    for (const Badge& pill : pills)
        height = std::max(height, tinted_chip_size(pill.text).y);

    // The whole header row toggles the section; it is sensed before its pills are drawn.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const Response header =
        interact(Rect::from_size(start, ImVec2(width, height)), "enemy_intel_header");
    if (header.clicked) {
        // `open` is a local copy. Flipping it makes this frame draw the new state, and storing it
        // carries the state to the next frame.
        open = !open;
        ImGui::GetStateStorage()->SetBool(state_id, open);
    }

    Row row(8.0f, height);
    row.place(ImVec2(10.0f, 12.0f));
    const ImVec2 box = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10.0f, 12.0f));
    const ImVec2 c(box.x + 5.0f, box.y + 6.0f);
    // The triangle points down when open and right when closed. Both forms list their corners
    // clockwise on screen, the winding ImGui expects for filled convex shapes.
    const std::array<ImVec2, 3> triangle =
        open ? std::array<ImVec2, 3>{ImVec2(c.x - 4.0f, c.y - 2.5f), ImVec2(c.x + 4.0f, c.y - 2.5f),
                                     ImVec2(c.x, c.y + 3.5f)}
             : std::array<ImVec2, 3>{ImVec2(c.x - 2.5f, c.y - 4.0f), ImVec2(c.x + 3.5f, c.y),
                                     ImVec2(c.x - 2.5f, c.y + 4.0f)};
    Painter::window().convex_filled(triangle, kSpot);
    row.place(text_size("ENEMY INTEL", title));
    label("ENEMY INTEL", title);
    for (const Badge& pill : pills) {
        row.place(tinted_chip_size(pill.text));
        tinted_chip(pill.text, pill.colour);
    }
    if (!known.empty()) {
        row.place(text_size(known, known_style));
        label(known, known_style);
    }
    row.finish();

    if (open) {
        if (!summary.radar.empty()) {
            std::vector<std::pair<std::string, std::uint32_t>> entries;
            for (const auto& e : summary.radar)
                entries.emplace_back(fmt::format("{} {}km", e.ship, spot_range_text(e.range)),
                                     e.count);
            capability_range_row("RADAR", kRadar, entries);
        }
        if (!summary.hydro.empty()) {
            std::vector<std::pair<std::string, std::uint32_t>> entries;
            for (const auto& e : summary.hydro)
                entries.emplace_back(e.ship, e.count);
            capability_range_row("HYDRO", kHydro, entries);
        }
        if (const auto torps = torpedo_entries(summary); !torps.empty()) {
            std::vector<std::pair<std::string, std::uint32_t>> entries;
            for (const auto& t : torps)
                entries.emplace_back(t, 1);
            capability_range_row("TORPS", kTorps, entries);
        }
        if (!summary.concealment.empty()) {
            std::vector<std::pair<std::string, float>> entries;
            for (const auto& e : summary.concealment)
                entries.emplace_back(e.ship, e.range);
            spot_order_row("SPOT 1ST", kSpot, entries);
        }
    }
    ImGui::PopStyleVar();
}

void enemy_capability_strip(std::span<const ShipCapabilityEntry> enemy_ships) {
    const CapabilitySummary summary = team_capability_summary(enemy_ships);
    if (!capability_summary_has_data(summary)) return;

    // The ID is made once, outside the frame, and passed on. Reading and writing therefore use the
    // same key even if the ID stack differs inside the frame. A section never toggled has no
    // stored value and starts closed.
    const ImGuiID state_id = ImGui::GetID("enemy_capability_chips");
    const bool open = ImGui::GetStateStorage()->GetBool(state_id, false);
    FrameStyle style = control_frame_style(10.0f, Margins{12.0f, 12.0f, 7.0f, 7.0f});
    style.fill = rgb(0x151e2b);
    style.fill_width = true;
    framed(style, [&] { capability_chips(open, summary, state_id); });
    vertical_space(8.0f);
}

}  // namespace tidebell::ui
