// The share card: drawing a 12-v-12 card with long names (the target is 100 ms in a release
// build), saving it as a PNG, and the window's take of the outcome, which moves the 3.2 MB
// canvas out of the slot instead of copying it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <variant>

#include "share/share_card.hpp"

namespace {

using namespace tidebell;

// Twelve rows a side, each name ending in its row number so that no two rows carry the same text.
ShareCard long_names_card() {
    ShareCard card;
    card.mode = "Random Battle";
    card.map_name = "Mountain Range";
    card.date_time = "07.03.2025 21:04:09";
    card.metric_label = "PR";
    card.pill_text = "ALLIES +125 PR";
    card.pill_colour = card_rgb(0x52bf9f);
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        // Row 0 alone sets the first flag and row 5 alone the second, so each is drawn once and
        // never both on one row.
        card.allies.push_back({"Admiral_of_the_Very_Long_Name_Fleet_" + n, "LONGCLAN",
                               "Friedrich der Grosse " + n, "X", "BB", "1,512", card_rgb(0x4ade80),
                               i == 0, i == 5});
        // Cyrillic names take two UTF-8 bytes a letter and need glyphs outside Latin; the empty
        // clan covers a row without a tag.
        card.enemies.push_back({"Северный_Ветер_и_длинное_имя_" + n, "", "Великий Князь " + n, "IX",
                                "DD", "2,140", card_rgb(0xc084fc), false, false});
    }
    return card;
}

// Throws std::bad_variant_access if loading gave anything but fonts, which ends the run before a
// figure is taken.
CardFonts fonts() {
    auto loaded = load_card_fonts();
    return std::get<CardFonts>(std::move(loaded));
}

void BM_RenderShareCard(benchmark::State& state) {
    const ShareCard card = long_names_card();
    const CardFonts f = fonts();
    // The canvas is a temporary, so freeing it is timed along with the drawing.
    for (auto _ : state)
        benchmark::DoNotOptimize(render_share_card(card, f).pixels.data());
}
BENCHMARK(BM_RenderShareCard)->Unit(benchmark::kMillisecond);

void BM_SaveShareCard(benchmark::State& state) {
    const ShareCard card = long_names_card();
    // Kept in the variant form that make_share_card takes, built once so that font loading stays
    // out of the timing.
    const std::variant<CardFonts, std::string> f = fonts();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tidebell_share_card_bench";
    for (auto _ : state) {
        ShareCardOutcome outcome =
            make_share_card(card, f, folder, std::chrono::system_clock::now());
        if (!outcome.ok()) state.SkipWithError(outcome.error.c_str());
    }
    // Reached after a failed save too, since SkipWithError only ends the loop.
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveShareCard)->Unit(benchmark::kMillisecond);

void BM_TakeShareCardOutcome(benchmark::State& state) {
    for (auto _ : state) {
        // A take empties the slot, so each round refills it with the clock stopped; otherwise
        // allocating the canvas would swamp the move.
        state.PauseTiming();
        ShareCardOutcome outcome;
        outcome.image = Canvas(kShareCardWidth, kShareCardHeight);
        share_card_slot().put(std::move(outcome));
        state.ResumeTiming();
        benchmark::DoNotOptimize(take_share_card_result());
    }
}
BENCHMARK(BM_TakeShareCardOutcome);

}  // namespace
