// The share card: a 1200 × 675 picture of one battle's two teams, drawn on the thread
// "share-card" with the card raster primitives, saved as a PNG in the "cards" folder of the
// settings folder, and handed to the window through a process-wide outcome slot.
//
// Sections: the card's input · drawing · saving · the render thread and its slot.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/failure.hpp"
#include "core/shared_slot.hpp"
#include "share/share_card_raster.hpp"

namespace tidebell {

// --- The card's input -------------------------------------------------------------------------

// One player line.
struct ShareCardRow {
    std::string name;      // the player's name, or the streamer alias
    std::string clan_tag;  // without brackets; empty when none
    std::string ship_name;
    std::string tier_roman;  // may be empty
    std::string ship_class;  // two-letter class code
    std::string stat_text;   // the metric's value as the live view's stat cells show it
    CardColour stat_colour;
    bool is_self = false;
    bool ship_is_test = false;
};

// Everything the card shows; the render thread owns it once it starts.
struct ShareCard {
    std::string mode;
    std::string map_name;
    std::string date_time;
    std::string metric_label;  // "PR", "WR", "DMG", "ACC PR", "ACC WR" or "ACC DMG"
    std::vector<ShareCardRow> allies;
    std::vector<ShareCardRow> enemies;
    std::optional<std::string> pill_text;  // a short verdict top right
    CardColour pill_colour;
};

inline constexpr std::uint32_t kShareCardWidth = 1200;
inline constexpr std::uint32_t kShareCardHeight = 675;

// --- Drawing ----------------------------------------------------------------------------------

// The colour of a ship class code on the card: CV #b693d2, BB #d2a070, CA and CL #78b0d0,
// DD #6fbfa2, SS #a69b82, anything else #7e8c9a (compared upper-cased).
CardColour card_class_colour(std::string_view class_code);

// The row height of a column of n rows: min(46, max(22, (471 − 4 × (m − 1)) / m)), m = max(n, 1).
float share_card_row_height(std::size_t rows);

// Where the parts of one row go, and the texts as shortened to their room.
struct ShareCardRowLayout {
    float stat_size = 0.0f;
    std::string stat_text;
    float stat_pen = 0.0f;
    float ship_pen = 0.0f;
    std::string ship_name;
    std::string clan_text;  // "[TAG] " shortened; empty without a clan
    float name_pen = 0.0f;
    std::string name;
    std::optional<float> you_chip;  // left edges of the chips
    std::optional<float> nda_chip;
};

// The layout of a row with left edge x and height h.
ShareCardRowLayout share_card_row_layout(const CardFonts& fonts, const ShareCardRow& row, float x,
                                         float h);

// Draws the chip (a three-letter word in a tinted frame) at left edge x on the row middle c;
// returns its width.
float draw_tag_chip(Canvas& canvas, const CardFonts& fonts, float x, float c, std::string_view word,
                    CardColour colour);

// Draws one team column, 552 px wide, at left edge x.
void draw_team_column(Canvas& canvas, const CardFonts& fonts, std::string_view metric_label,
                      float x, std::string_view title, CardColour team_colour,
                      const std::vector<ShareCardRow>& rows);

// The whole card.
Canvas render_share_card(const ShareCard& card, const CardFonts& fonts);

// --- Saving -----------------------------------------------------------------------------------

// A card's outcome: success with the saved file and the image, or failure with its text.
struct ShareCardOutcome {
    std::string error;  // empty on success
    std::filesystem::path path;
    Canvas image;

    bool ok() const { return error.empty(); }
};

// "tidebell-agent_" + the local time as %Y-%m-%d_%H-%M-%S-<milliseconds> + ".png".
std::string share_card_file_name(std::chrono::system_clock::time_point when);

// Draws the card with the loaded fonts (or their failure) and writes it into `cards_folder`
// (created with its parents) under the name for `when`. The PNG goes to a temporary name in that
// folder first and is renamed, so a failed write leaves no partial card.
ShareCardOutcome make_share_card(const ShareCard& card,
                                 const std::variant<CardFonts, std::string>& fonts,
                                 const std::filesystem::path& cards_folder,
                                 std::chrono::system_clock::time_point when);

// The render thread's body: loads the fonts, makes the card in the settings folder's "cards"
// folder, stores the outcome in the slot and then clears the busy flag, in that order. An
// unexpected failure becomes "internal error (render panicked)".
void save_share_card(ShareCard card);

// --- The render thread and its slot -----------------------------------------------------------

// True from the moment a render is started until its outcome is in the slot.
std::atomic<bool>& share_card_busy();
// The outcome waiting for the window; a new outcome replaces one not taken yet.
SharedSlot<ShareCardOutcome>& share_card_slot();
// Takes the waiting outcome, leaving the slot empty.
std::optional<ShareCardOutcome> take_share_card_result();

// Starts the thread "share-card" for the card unless one is rendering (the card is then dropped;
// the answer is false). A thread that cannot start leaves the failure "couldn't start render
// thread: " + the system's text in the slot.
bool spawn_share_card_render(ShareCard card, const ThreadStarter& start = spawn_named_thread);

}  // namespace tidebell
