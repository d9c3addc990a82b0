/*
 * Builds a streamer mask straight from an answer's JSON: a side's player objects become a list of
 * names, tags and self flags, which streamer_collect_names then folds into the mask.
 */
#include "ui/status/streamer_names.hpp"

#include <utility>
#include <vector>

#include "core/json_members.hpp"

namespace tidebell::ui {

namespace {

// One side's player objects as the mask reads them; the texts stay in `players`.
std::vector<StreamerName> streamer_names_of(const nlohmann::json& players) {
    // The entries hold views into `players`, so the JSON must outlive them; the mask filled from
    // them keeps its own strings.
    std::vector<StreamerName> entries;
    if (!players.is_array()) return entries;
    for (const nlohmann::json& player : players) {
        if (!player.is_object()) continue;  // no name: skipped like a blank one
        StreamerName entry;
        if (auto it = player.find("name"); it != player.end() && it->is_string())
            entry.name = it->get_ref<const std::string&>();
        if (auto it = player.find("clan_tag"); it != player.end() && it->is_string())
            entry.clan_tag = it->get_ref<const std::string&>();
        entry.is_self = bool_member(player, "is_self");
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

StreamerMask streamer_mask_from_battle(bool enabled, const nlohmann::json& status) {
    StreamerMask mask;
    mask.enabled = enabled;
    if (!enabled || !status.is_object()) return mask;
    // The order matters for a name found on both sides: the allies' pass gives it an "Ally" alias,
    // and the enemies' pass then skips it as already known.
    for (const auto& [side, key] :
         {std::pair{StreamerSide::Allies, "allies"}, std::pair{StreamerSide::Enemies, "enemies"}}) {
        const auto found = status.find(key);
        streamer_collect_names(
            mask, side,
            found == status.end() ? std::vector<StreamerName>() : streamer_names_of(*found));
    }
    return mask;
}

}  // namespace tidebell::ui
