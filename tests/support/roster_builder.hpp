// Builds roster rows for the analysis tests: a human player with an account id and statistics,
// adjusted with chained setters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell::testing {

class RowBuilder {
  public:
    RowBuilder(std::string name, std::int64_t account_id) {
        row_.name = std::move(name);
        row_.account_id = account_id;
        row_.ship_class = "BB";
    }

    // Ship PR with battles in the ship, so it is the row's PR value.
    RowBuilder& pr(double value) {
        stats().pr = value;
        stats().ship_battles = 10;
        return *this;
    }
    RowBuilder& ship_pr(double value) {
        stats().pr = value;
        return *this;
    }
    RowBuilder& account_pr(double value) {
        stats().account_pr = value;
        return *this;
    }
    RowBuilder& ship_battles(std::int64_t value) {
        stats().ship_battles = value;
        return *this;
    }
    RowBuilder& ship_wr(double value) {
        stats().ship_wr = value;
        return *this;
    }
    RowBuilder& account_wr(double value) {
        stats().account_wr = value;
        return *this;
    }
    RowBuilder& no_stats() {
        row_.stats.reset();
        return *this;
    }
    RowBuilder& cls(std::string value) {
        row_.ship_class = std::move(value);
        return *this;
    }
    RowBuilder& tag(std::string value) {
        row_.clan_tag = std::move(value);
        return *this;
    }
    RowBuilder& bot() {
        row_.is_bot = true;
        row_.account_id = 0;
        return *this;
    }
    RowBuilder& hidden() {
        row_.stats_hidden = true;
        row_.stats.reset();
        return *this;
    }
    RowBuilder& no_ship_battles() {
        row_.no_ship_battles = true;
        return *this;
    }
    RowBuilder& preloading() {
        row_.stats_preloading = true;
        return *this;
    }

    operator PlayerRow() const { return row_; }  // NOLINT: builder converts implicitly

  private:
    PlayerStats& stats() {
        if (!row_.stats) row_.stats.emplace();
        return *row_.stats;
    }
    PlayerRow row_;
};

// A player named `name` with a fresh account id.
inline RowBuilder player(std::string name) {
    static std::int64_t next_id = 500'000'000;
    return RowBuilder(std::move(name), ++next_id);
}

// A full random battle: the worked example of the match-quality and narrative tests.
//   Allies: 11 rated (six at 1600, five at 1400, ship win rate 52) and one hidden destroyer;
//   classes CV 1, BB 3, CA 3, DD 5; three cruisers carry the tag ABC in three spellings.
//   Enemies: 12 rated (six at 1500, five at 1300, one at 900 with only an account win rate of
//   45, the others 50) and a bot; classes CV 1, BB 2, CA 4, DD 5 plus the bot's destroyer.
struct FullBattle {
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    FullBattle() {
        allies = {
            player("A1").pr(1600).ship_wr(52).cls("CV"),
            player("A2").pr(1600).ship_wr(52).cls("BB"),
            player("A3").pr(1600).ship_wr(52).cls("BB"),
            player("A4").pr(1600).ship_wr(52).cls("BB"),
            player("A5").pr(1600).ship_wr(52).cls("CA").tag("ABC"),
            player("A6").pr(1600).ship_wr(52).cls("CL").tag(" abc"),
            player("A7").pr(1400).ship_wr(52).cls("CA").tag("Abc "),
            player("A8").pr(1400).ship_wr(52).cls("DD"),
            player("A9").pr(1400).ship_wr(52).cls("DD"),
            player("A10").pr(1400).ship_wr(52).cls("SS"),
            player("A11").pr(1400).ship_wr(52).cls("DD"),
            player("A12").hidden().cls("DD"),
        };
        enemies = {
            player("E1").pr(1500).ship_wr(50).cls("CV").tag("XYZ"),
            player("E2").pr(1500).ship_wr(50).cls("BB"),
            player("E3").pr(1500).ship_wr(50).cls("BB"),
            player("E4").pr(1500).ship_wr(50).cls("CA"),
            player("E5").pr(1500).ship_wr(50).cls("CA"),
            player("E6").pr(1500).ship_wr(50).cls("XX"),
            player("E7").pr(1300).ship_wr(50).cls("CA"),
            player("E8").pr(1300).ship_wr(50).cls("DD"),
            player("E9").pr(1300).ship_wr(50).cls("DD"),
            player("E10").pr(1300).ship_wr(50).cls("DD"),
            player("E11").pr(1300).ship_wr(50).cls("DD"),
            player("E12").pr(900).account_wr(45).cls("DD"),
            player("E13").bot().cls("DD"),
        };
    }
};

}  // namespace tidebell::testing
