// Draws the share card of a report object (a JSON file in the form the replay reader answers)
// into a PNG, with the program's own faces. Links only the core library (no GUI).
//
//   share_card_png REPORT.json OUT.png
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>

#include "core/image_io.hpp"
#include "core/json_members.hpp"
#include "players/player_row.hpp"
#include "players/rating.hpp"
#include "share/share_card.hpp"

namespace {

using nlohmann::json;
using namespace tidebell;

// The rows of one side; the stat is the effective PR, whole, as the card's tool shows it.
std::vector<ShareCardRow> card_rows(const json& report, const char* key) {
    std::vector<ShareCardRow> rows;
    // The const operator[] of nlohmann::json must not be used with a missing key, so this test has
    // to come before report[key]. A report without this side gives an empty list.
    if (!report.contains(key)) return rows;
    JsonRead<std::vector<PlayerRow>> read = player_rows_from_json(report[key]);
    if (!read.value) return rows;
    for (const PlayerRow& player : *read.value) {
        // The dash stays for a human player who has no stats, or whose effective_pr gives no
        // value. A bot shows BOT even if its row carries stats, since that test comes first. A PR
        // of 1234.5 is rounded to 1235.
        std::string stat = "\u2014";
        if (player.is_bot)
            stat = "BOT";
        else if (player.stats)
            if (auto pr = effective_pr(*player.stats, false))
                stat = std::to_string(static_cast<long long>(std::lround(*pr)));
        rows.push_back(ShareCardRow{player.name, player.clan_tag, player.ship_name,
                                    player.tier_roman, player.ship_class, stat, card_rgb(0x4ade80),
                                    player.is_self, player.ship_is_test});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: share_card_png REPORT.json OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. That
    // value is not an object, so the is_object test below also catches syntax errors.
    const json report = json::parse(text.str(), nullptr, false);
    if (!in || !report.is_object()) {
        std::fprintf(stderr, "share_card_png: %s is not a JSON object\n", argv[1]);
        return 1;
    }
    ShareCard card;
    card.mode = text_member(report, "mode");
    card.map_name = text_member(report, "map_name");
    card.date_time = text_member(report, "date_time");
    card.metric_label = "PR";
    card.allies = card_rows(report, "allies");
    card.enemies = card_rows(report, "enemies");
    const std::string outcome = text_member(report, "outcome");
    // Without an outcome the pill fields keep their defaults. The comparison is exact: "Victory"
    // gets the first colour and any other text, a draw included, gets the second.
    if (!outcome.empty()) {
        card.pill_text = outcome;
        card.pill_colour = card_rgb(outcome == "Victory" ? 0x5cb892 : 0xe06b63);
    }

    auto fonts = load_card_fonts();
    // The variant holds a message when loading failed. Returning here is what lets the later
    // std::get<CardFonts> calls run without throwing.
    if (auto* failure = std::get_if<std::string>(&fonts)) {
        std::fprintf(stderr, "share_card_png: %s\n", failure->c_str());
        return 1;
    }
    const Canvas image = render_share_card(card, std::get<CardFonts>(fonts));
    const std::string problem = write_png(argv[2], image.pixels, static_cast<int>(image.width),
                                          static_cast<int>(image.height));
    // An empty string from write_png means success.
    if (!problem.empty()) {
        std::fprintf(stderr, "share_card_png: %s\n", problem.c_str());
        return 1;
    }
    std::printf("%s (body face %s)\n", argv[2],
                std::get<CardFonts>(fonts).has_body() ? "present" : "absent");
    return 0;
}
