// The player search: turns a roster player (the name the game shows and the caller's id, which
// may be an arena id) into a publisher account id by asking, in order, the publisher's account
// list, the statistics service's player search and its look-up by id. What it learns (account
// id, nickname, region) stays in the provider under the query id and, when not known yet, under
// the account id found, so each player costs requests once, also when asked for later by the
// account id its first search found.
//
// Sections: name rules · region order · the search.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stats/stats_provider.hpp"

namespace tidebell {

class BrinedexProvider;

// --- Name rules -------------------------------------------------------------------------------
// White space here is Unicode White_Space, as trim_unicode reads it.

// The name without a leading bracketed clan tag ("[ABC] Sea Wolf" gives "Sea Wolf"), trimmed;
// the trimmed name itself when there is no tag or nothing follows it.
std::string strip_clan_tag(std::string_view name);
// The name without its clan tag, every run of white space and "_" removed, lower-cased.
std::string normalize_player_name(std::string_view name);
// False when either name is blank; else whether the normalised names are equal byte for byte.
bool names_match(std::string_view a, std::string_view b);
// Appends the trimmed text unless it is empty or its lower-case form is already in `taken`.
void add_search_term(std::vector<std::string>& terms, std::set<std::string>& taken,
                     std::string_view text);
// At most two terms: the base name with every white-space run replaced by "_", then the base
// name itself when it holds no blank (U+0020). None for a blank base name.
std::vector<std::string> search_terms(std::string_view name);

// --- Region order -----------------------------------------------------------------------------

// The regions one search tries, each once: the last found region, the region of the id's range,
// the default region, then "eu", "na", "asia".
std::vector<std::string> search_region_list(std::string_view last_found, std::int64_t query_id,
                                            std::string_view default_region);

// --- The search -------------------------------------------------------------------------------

// The account id of the player; the query id when nothing is found. Never fails; blocks for as
// many requests as it makes. Only publisher failures reach the provider's last-error text.
std::int64_t search_players(BrinedexProvider& provider, const PlayerQuery& query);

}  // namespace tidebell
