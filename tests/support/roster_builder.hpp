// Builds roster rows for the analysis tests: a human player with an account id and statistics,
// adjusted with chained setters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "player_row.hpp"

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

}  // namespace tidebell::testing
