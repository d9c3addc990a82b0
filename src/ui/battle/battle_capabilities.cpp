#include "ui/battle/battle_capabilities.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/unicode_case.hpp"
#include "ui/battle/battle_idle.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kRadar = rgb(0xd6b05c);
constexpr Colour kHydro = rgb(0x5cb892);
constexpr Colour kTorps = rgb(0xe06b63);
constexpr Colour kSpot = rgb(0x7e8c9a);

// A range the table does not give.
constexpr float kNo = -1.0f;

struct TableRow {
    const char* name;
    float radar, hydro, torpedo, concealment;
};

// Well-known ships and their ranges in km.
constexpr TableRow kShipCapabilityTable[] = {
    {"Des Moines", 10.0f, kNo, kNo, 9.6f},
    {"Salem", 8.5f, kNo, kNo, 9.6f},
    {"Newport", 10.0f, kNo, kNo, 9.9f},
    {"Buffalo", 10.0f, kNo, kNo, 11.4f},
    {"Baltimore", 10.0f, kNo, kNo, 11.1f},
    {"Wichita", 10.0f, kNo, kNo, 10.7f},
    {"New Orleans", 10.0f, kNo, kNo, 11.9f},
    {"Rochester", 10.0f, kNo, kNo, 11.1f},
    {"Annapolis", 10.0f, kNo, kNo, 10.5f},
    {"Austin", 10.0f, 3.0f, kNo, 9.9f},
    {"Worcester", 9.9f, kNo, kNo, 9.6f},
    {"Seattle", 10.0f, kNo, kNo, 9.9f},
    {"Cleveland", 9.9f, kNo, kNo, 9.3f},
    {"Atlanta", kNo, kNo, 4.5f, 7.0f},
    {"Flint", 8.5f, kNo, 4.5f, 6.9f},
    {"Indianapolis", 9.0f, kNo, kNo, 10.7f},
    {"Boise", 9.0f, kNo, kNo, 10.4f},
    {"Missouri", 9.5f, kNo, kNo, 14.6f},
    {"Gearing", kNo, kNo, 10.5f, 5.9f},
    {"Fletcher", kNo, kNo, 10.5f, 5.8f},
    {"Benham", kNo, kNo, 10.5f, 6.0f},
    {"Somers", kNo, kNo, 10.5f, 6.8f},
    {"Black", 7.5f, kNo, 10.5f, 6.4f},
    {"Halsey", 9.0f, kNo, 10.5f, 6.5f},
    {"Moskva", 12.0f, kNo, kNo, 16.0f},
    {"Petropavlovsk", 12.0f, kNo, kNo, 11.0f},
    {"Alexander Nevsky", 12.0f, kNo, kNo, 12.4f},
    {"Riga", 12.0f, kNo, kNo, 11.7f},
    {"Tallinn", kNo, 4.0f, kNo, 12.2f},
    {"Stalingrad", 12.0f, kNo, kNo, 14.0f},
    {"Kronshtadt", kNo, kNo, kNo, 14.5f},
    {"Chapayev", 8.5f, kNo, kNo, 9.9f},
    {"Dmitri Donskoi", 11.7f, kNo, 8.0f, 11.9f},
    {"Kutuzov", kNo, kNo, kNo, 11.9f},
    {"Shchors", kNo, kNo, 8.0f, 11.7f},
    {"Khabarovsk", kNo, kNo, 4.0f, 7.9f},
    {"Grozovoi", kNo, kNo, 8.0f, 6.9f},
    {"Delny", kNo, kNo, 8.0f, 6.7f},
    {"Tashkent", kNo, kNo, 8.0f, 7.4f},
    {"Ragnar", 6.0f, kNo, kNo, 7.3f},
    {"Zaō", kNo, kNo, 12.0f, 9.9f},
    {"Yamato", kNo, kNo, kNo, 15.0f},
    {"Musashi", kNo, kNo, kNo, 16.4f},
    {"Shimakaze", kNo, kNo, 20.0f, 6.0f},
    {"Yūgumo", kNo, kNo, 12.0f, 5.6f},
    {"Harugumo", kNo, kNo, 8.0f, 6.5f},
    {"Kitakaze", kNo, kNo, 10.0f, 6.3f},
    {"Hayate", kNo, kNo, 12.0f, 5.9f},
    {"Yūdachi", kNo, kNo, 10.0f, 5.4f},
    {"Akizuki", kNo, kNo, 10.0f, 6.4f},
    {"Azuma", kNo, kNo, kNo, 13.6f},
    {"Yoshino", kNo, kNo, 12.0f, 13.0f},
    {"Ibuki", kNo, kNo, 8.0f, 9.5f},
    {"Großer Kurfürst", kNo, 5.9f, 6.0f, 16.0f},
    {"Preußen", kNo, 5.9f, 6.0f, 16.0f},
    {"Schlieffen", kNo, 5.9f, 6.0f, 15.3f},
    {"Bismarck", kNo, 5.0f, 6.0f, 13.3f},
    {"Friedrich der Große", kNo, 5.9f, 6.0f, 14.0f},
    {"Hindenburg", kNo, 5.9f, 6.0f, 11.4f},
    {"Roon", kNo, 5.9f, 6.0f, 11.9f},
    {"Hipper", kNo, 5.0f, 6.0f, 12.0f},
    {"Prinz Eugen", kNo, 5.0f, 6.0f, 12.4f},
    {"Ägir", kNo, 5.9f, 6.0f, 13.5f},
    {"Z-52", kNo, 6.0f, 8.0f, 6.6f},
    {"Z-46", kNo, 5.4f, 9.0f, 6.6f},
    {"Elbing", kNo, 6.0f, 6.0f, 6.8f},
    {"Z-42", kNo, 6.0f, 8.0f, 6.5f},
    {"Minotaur", 9.0f, kNo, 9.2f, 8.9f},
    {"Neptune", 9.0f, kNo, 9.2f, 9.3f},
    {"Edinburgh", 9.0f, kNo, 9.2f, 9.6f},
    {"Belfast", 8.5f, kNo, kNo, 9.6f},
    {"Belfast '43", 9.0f, kNo, 9.2f, 9.3f},
    {"Goliath", kNo, 6.0f, kNo, 12.9f},
    {"Drake", kNo, 6.0f, kNo, 12.4f},
    {"Cheshire", kNo, 6.0f, kNo, 12.6f},
    {"Conqueror", kNo, kNo, kNo, 13.0f},
    {"Thunderer", kNo, kNo, kNo, 13.0f},
    {"Daring", kNo, 3.0f, 10.0f, 5.9f},
    {"Jutland", kNo, 3.0f, 10.0f, 6.7f},
    {"Lightning", kNo, 3.0f, 8.0f, 5.6f},
    {"Druid", kNo, 3.0f, 10.0f, 6.9f},
    {"Henri IV", kNo, kNo, kNo, 10.5f},
    {"Saint-Louis", kNo, kNo, kNo, 12.4f},
    {"Colbert", kNo, kNo, kNo, 9.9f},
    {"Kléber", kNo, kNo, 10.0f, 7.3f},
    {"Marceau", kNo, kNo, 10.0f, 7.0f},
    {"Le Fantasque", kNo, kNo, 8.0f, 7.5f},
    {"Venezia", kNo, kNo, 6.0f, 11.5f},
    {"Napoli", kNo, kNo, 6.0f, 12.0f},
    {"Paolo Emilio", kNo, kNo, 6.0f, 6.9f},
    {"Yueyang", kNo, 3.0f, 16.7f, 6.7f},
    {"Chung Mu", kNo, 3.0f, 10.5f, 5.9f},
    {"Loyang", kNo, 5.0f, 9.2f, 6.6f},
    {"Halland", kNo, 3.9f, 13.5f, 6.7f},
    {"Småland", 6.0f, 3.9f, 13.5f, 6.9f},
    {"Östergötland", kNo, 3.9f, 13.5f, 6.6f},
    {"Friesland", kNo, kNo, kNo, 6.9f},
    {"Yukon", kNo, 4.0f, kNo, 11.9f},
    {"San Martín", 10.0f, kNo, kNo, 11.0f},
};

using CapabilityMap = std::unordered_map<std::string, ShipCapabilities>;

std::optional<float> range_of(float v) {
    if (v < 0.0f) return std::nullopt;
    return v;
}

// Built on first use, read-only afterwards.
const CapabilityMap& ship_capability_table() {
    static const CapabilityMap map = [] {
        CapabilityMap built;
        for (const TableRow& row : kShipCapabilityTable)
            built[normalize_ship_name(row.name)] =
                ShipCapabilities{range_of(row.radar), range_of(row.hydro), range_of(row.torpedo),
                                 range_of(row.concealment)};
        return built;
    }();
    return map;
}

// What a lower-case code point folds to; empty when it is dropped.
std::string_view fold(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return {};  // handled by the caller
    switch (c) {
        case 0xDF:
            return "ss";
        case 0xE6:
            return "ae";
        case 0x153:
            return "oe";
        case 0xE0:
        case 0xE1:
        case 0xE2:
        case 0xE3:
        case 0xE4:
        case 0xE5:
        case 0x101:
        case 0x103:
        case 0x105:
            return "a";
        case 0xE7:
        case 0x107:
        case 0x10D:
            return "c";
        case 0xF0:
            return "d";
        case 0xE8:
        case 0xE9:
        case 0xEA:
        case 0xEB:
        case 0x113:
        case 0x115:
        case 0x117:
        case 0x119:
        case 0x11B:
            return "e";
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
        case 0x12B:
        case 0x12F:
        case 0x131:
            return "i";
        case 0x142:
            return "l";
        case 0xF1:
        case 0x144:
        case 0x148:
            return "n";
        case 0xF2:
        case 0xF3:
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF8:
        case 0x14D:
        case 0x14F:
        case 0x151:
            return "o";
        case 0x15B:
        case 0x161:
            return "s";
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0x16B:
        case 0x16D:
        case 0x16F:
        case 0x171:
            return "u";
        case 0xFD:
        case 0xFF:
            return "y";
        case 0x17A:
        case 0x17C:
        case 0x17E:
            return "z";
        default:
            return {};
    }
}

// The next code point of `text` from `i` (advanced past it); a broken sequence gives one
// replacement value and skips one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = b0 < 0x80           ? 1
                         : (b0 >> 5) == 0x6  ? 2
                         : (b0 >> 4) == 0xE  ? 3
                         : (b0 >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += length;
    return c;
}

std::uint32_t total(const auto& entries) {
    std::uint32_t n = 0;
    for (const auto& e : entries)
        n += e.count;
    return n;
}

bool same_range(float a, float b) {
    return std::fabs(a - b) < FLT_EPSILON;
}

}  // namespace

std::string normalize_ship_name(std::string_view name) {
    const std::string lower = unicode_lower(name);
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size();) {
        const char32_t c = next_code_point(lower, i);
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            out.push_back(static_cast<char>(c));
        else
            out += fold(c);
    }
    return out;
}

std::optional<ShipCapabilities> ship_capabilities_for(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const CapabilityMap& map = ship_capability_table();
    const auto it = map.find(normalize_ship_name(name));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

CapabilitySummary team_capability_summary(
    std::span<const std::pair<std::string, std::optional<ShipCapabilities>>> entries) {
    CapabilitySummary s;
    for (const auto& [name, caps] : entries) {
        ++s.ship_count;
        if (!caps) continue;
        ++s.known_count;
        if (caps->radar) {
            const auto it = std::find_if(s.radar.begin(), s.radar.end(),
                                         [&](const RadarEntry& e) { return e.ship == name; });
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
            if (!s.torpedo_shortest || t < s.torpedo_shortest->range)
                s.torpedo_shortest = RangeEntry{name, t};
            if (!s.torpedo_longest || t > s.torpedo_longest->range)
                s.torpedo_longest = RangeEntry{name, t};
        }
        if (caps->concealment) {
            const auto it = std::find_if(s.concealment.begin(), s.concealment.end(),
                                         [&](const RangeEntry& e) { return e.ship == name; });
            if (it != s.concealment.end())
                it->range = std::min(it->range, *caps->concealment);
            else
                s.concealment.push_back({name, *caps->concealment});
        }
    }
    std::stable_sort(s.radar.begin(), s.radar.end(), [](const RadarEntry& a, const RadarEntry& b) {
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
    if (same_range(lo.range, hi.range) && lo.ship == hi.ship)
        return {fmt::format("{} {}km", lo.ship, spot_range_text(lo.range))};
    return {fmt::format("short {}km ({})", spot_range_text(lo.range), lo.ship),
            fmt::format("long {}km ({})", spot_range_text(hi.range), hi.ship)};
}

void capability_chips(bool open, const CapabilitySummary& summary, ImGuiID state_id) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    const float width = ImGui::GetContentRegionAvail().x;

    const TextStyle title{FontFamily::Display, 13.0f, kTorps};
    const TextStyle known_style{FontFamily::Proportional, 9.5f, rgb(0x687684)};
    const std::vector<Badge> pills = capability_header_pills(summary);
    const std::string known =
        summary.known_count < summary.ship_count
            ? fmt::format("{}/{} known", summary.known_count, summary.ship_count)
            : std::string();
    float height = std::max(12.0f, text_size("ENEMY INTEL", title).y);
    for (const Badge& pill : pills)
        height = std::max(height, tinted_chip_size(pill.text).y);

    // The whole header row toggles the section; it is sensed before its pills are drawn.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const Response header =
        interact(Rect::from_size(start, ImVec2(width, height)), "enemy_intel_header");
    if (header.clicked) {
        open = !open;
        ImGui::GetStateStorage()->SetBool(state_id, open);
    }

    Row row(8.0f, height);
    row.place(ImVec2(10.0f, 12.0f));
    const ImVec2 box = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(10.0f, 12.0f));
    const ImVec2 c(box.x + 5.0f, box.y + 6.0f);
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

void enemy_capability_strip(std::span<const std::string> enemy_ship_names) {
    std::vector<std::pair<std::string, std::optional<ShipCapabilities>>> entries;
    entries.reserve(enemy_ship_names.size());
    for (const std::string& name : enemy_ship_names)
        entries.emplace_back(name, ship_capabilities_for(name));
    const CapabilitySummary summary = team_capability_summary(entries);
    if (!capability_summary_has_data(summary)) return;

    const ImGuiID state_id = ImGui::GetID("enemy_capability_chips");
    const bool open = ImGui::GetStateStorage()->GetBool(state_id, false);
    FrameStyle style = control_frame_style(10.0f, Margins{12.0f, 12.0f, 7.0f, 7.0f});
    style.fill = rgb(0x151e2b);
    style.fill_width = true;
    framed(style, [&] { capability_chips(open, summary, state_id); });
    vertical_space(8.0f);
}

}  // namespace tidebell::ui
