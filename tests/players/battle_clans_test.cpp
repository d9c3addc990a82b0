/*
 * Checks how a clan is settled for each team from the rows of a battle. A tag comes from a row's
 * own field or from brackets in front of the name, the team's majority decides where no better
 * source exists, and the tag then serves as the key to the league entries.
 */
#include "players/battle_clans.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

using nlohmann::json;

// Defaults describe a human with no tag who is not the user, so a test names just what matters to
// it.
PlayerRow row(std::string name, std::string tag = "", bool bot = false, bool self = false) {
    PlayerRow r;
    r.name = std::move(name);
    r.clan_tag = std::move(tag);
    r.is_bot = bot;
    r.is_self = self;
    return r;
}

TEST(ClanTagFromName, BracketsInFrontOnly) {
    EXPECT_EQ(clan_tag_from_name("[ IRON ] Skipper"), "IRON");
    EXPECT_EQ(clan_tag_from_name("  [REEF]x"), "REEF");
    EXPECT_EQ(clan_tag_from_name("[]Skipper"), "");
    EXPECT_EQ(clan_tag_from_name("[IRON Skipper"), "");
    EXPECT_EQ(clan_tag_from_name("Skipper [IRON]"), "");
}

TEST(MostCommonClanTag, TiesGoToTheFirstSeenAndBotsDoNotCount) {
    // A and B have two votes each, because " B " is trimmed to B. The three votes for C are bots'
    // and do not count, and D could have one at most. A was seen first and wins the tie.
    const std::vector<PlayerRow> team = {
        row("a", "A"),       row("b", "B"),       row("c", " B "),     row("d", "A"),
        row("x", "C", true), row("y", "C", true), row("z", "C", true), row("[D] e")};
    EXPECT_EQ(most_common_clan_tag(team), "A");
    EXPECT_EQ(most_common_clan_tag({}), "");
}

TEST(ResolveOwnClanTag, FirstAnswerWins) {
    const std::vector<PlayerRow> allies = {row("[REEF] Skipper", "", false, true),
                                           row("Mate", "MATE")};
    const std::vector<PlayerRow> enemies = {row("SKIPPY bot", "BOT", true),
                                            row("OtherSkippy", "OTH")};
    // The given tag is trimmed and wins even over the user's own row.
    EXPECT_EQ(resolve_own_clan_tag(allies, enemies, "", "  IRON ", "", 0), "IRON");
    // The own row has an empty tag field, so REEF is read from its name, ahead of the SIGN
    // argument.
    EXPECT_EQ(resolve_own_clan_tag(allies, enemies, "", "", "SIGN", 0), "REEF");

    const std::vector<PlayerRow> no_self = {row("Mate", "MATE"), row("Mate2", "MATE")};
    // The bot carries the name first; the human in another letter case matches.
    EXPECT_EQ(resolve_own_clan_tag(no_self, enemies, "skippy", "", "SIGN", 0), "OTH");
    EXPECT_EQ(resolve_own_clan_tag(no_self, enemies, "nobody", "", " SIGN ", 0), "SIGN");
    EXPECT_EQ(resolve_own_clan_tag(no_self, enemies, "", "", "", 0), "MATE");
    // A known account leaves the answer to the look-up by account.
    EXPECT_EQ(resolve_own_clan_tag(no_self, enemies, "", "", "", 12345678), "");
    EXPECT_EQ(resolve_own_clan_tag({}, {}, "", "", "", 0), "");
}

TEST(BattleClanLeagues, EachTeamsMajorityLookedUpExactly) {
    const std::vector<PlayerRow> allies = {row("a", "IRON"), row("b", "IRON")};
    // The one tag on this side belongs to a bot, so the team has no tag and its rating is null,
    // not zero.
    const std::vector<PlayerRow> enemies = {row("c", "", false), row("d", "X", true)};
    std::map<std::string, ClanEntry> entries;
    entries["IRON"] = ClanEntry{57.3, "IRON", "Typhoon"};
    const json status = clan_battle_leagues_json(battle_clan_leagues(allies, enemies, entries));
    EXPECT_EQ(status, json::parse(R"({"ally_tag":"IRON","ally_last_season_league":"Typhoon",
        "ally_ratings_winrate":57.3,"enemy_tag":"","enemy_last_season_league":"",
        "enemy_ratings_winrate":null})"));
    // The tag keeps its lower case and the map key is IRON, so no entry is found.
    EXPECT_EQ(battle_clan_leagues({row("a", "iron")}, {}, entries).ally_ratings_winrate,
              std::nullopt);
}

}  // namespace
}  // namespace tidebell
