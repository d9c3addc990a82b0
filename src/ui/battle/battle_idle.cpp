/*
 * Draws the standby page shown while waiting for a battle, and supplies a folder picker, a
 * sample-battle banner and the capability rows as separate entry points. Pure functions first turn
 * status values into texts, colours and card models, and the drawing functions then lay those out
 * with ImGui. The page is drawn from top to bottom: the standby card, three status cards, then two
 * rows of shortcut cards that report a click through one shared optional. Clicks call AppCommands
 * or write into state the caller passed in, since this code keeps nothing of its own between
 * frames. Several rows need their height before they are drawn, so a text must be measured with
 * the same style and width it is drawn with.
 */
#include "ui/battle/battle_idle.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/text_util.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/status/folder_answer.hpp"

namespace tidebell::ui {

namespace {

constexpr std::string_view kStandbyText =
    "Connected and watching for your next battle. Both teams will populate automatically the "
    "moment you load in.";
constexpr std::string_view kSignInInvitation =
    "Sign in with Wargaming to unlock clan analytics, matchmaking insights and a real stat "
    "baseline for the simulator.";
constexpr std::string_view kStatsSource = "brinedex Monitor API";
// Passed to at_least_tall, so a card with little content still gets this much height and the cards
// of one row look alike.
constexpr float kIdleCardMinHeight = 150.0f;
constexpr float kNavCardMinHeight = 96.0f;
constexpr float kCardMargin = 18.0f;

// Both slashes count on every platform, so a mixed path such as C:\Games/WoW\replays still splits
// into four parts.
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A card of the standby page: the card frame, full width, with or without the top line.
Rect page_card(bool top_line, const std::function<void()>& content) {
    const Rect outer = framed_full_width(card_frame_style(), content);
    // The line is painted after the content because the frame's rectangle is only known once the
    // content has been laid out.
    if (top_line) paint_card_top_line(Painter::window(), outer);
    return outer;
}

// The height the lines of `text` take wrapped at `width`, as the layout allocates it.
float wrapped_height(std::string_view text, const TextStyle& style, float width) {
    // Measuring an empty string yields the height of one line. Three wrapped lines of 15.6 give
    // 46.8, rounded up to 47 so that the last line is not cut short.
    const float line = text_size("", style).y;
    return std::ceil(line * static_cast<float>(wrap_lines(text, style, width).size()));
}

}  // namespace

// ---- Decisions ----

std::string shortened_folder(std::string_view configured) {
    // The parts are views into `configured`, so they are valid only while it is. The loop runs one
    // step past the last character so that the end of the string closes the final part, and `i >
    // start` drops the empty parts left by doubled or trailing separators. Example:
    // C:\Games\World_of_Warships\replays has four parts and becomes …\World_of_Warships\replays.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= configured.size(); ++i) {
        if (i < configured.size() && !is_separator(configured[i])) continue;
        if (i > start) parts.push_back(configured.substr(start, i - start));
        start = i + 1;
    }
    // With one or two parts there is nothing to leave out, so C:\replays comes back unchanged,
    // separators included.
    if (parts.size() < 3) return std::string(configured);
    // One backslash anywhere selects the backslash for the whole result, even if the path also
    // holds forward slashes.
    const char* joint = configured.find('\\') != std::string_view::npos ? "\\" : "/";
    // The inner parentheses matter: they make a std::string first, whereas joining the ellipsis
    // directly to `joint` would add two character pointers and not compile.
    return "…" + (joint + std::string(parts[parts.size() - 2])) + joint + std::string(parts.back());
}

// Fills the three rows in the order connection_card draws them. The last string of each row is its
// tooltip, left empty where the row has nothing more to tell.
ConnectionCardModel connection_card_model(bool connected, const BattleStatus& status) {
    ConnectionCardModel model;
    model.rows[0] = InfoRowModel{"Game client", connected ? "Connected" : "Not detected",
                                 connected ? palette::kPositive : palette::kAmber, ""};
    // A configured folder wins over the one being watched, and "Auto-detect" appears only when
    // both are empty. The row shows the shortened path, so the tooltip carries the full one, with
    // a prefix when it was found automatically.
    const std::string& configured = status.replays_path_configured;
    const std::string& watched = status.replays_path_watched;
    if (!configured.empty())
        model.rows[1] = InfoRowModel{"Replays folder", shortened_folder(configured),
                                     palette::kBodyText, configured};
    else if (!watched.empty())
        model.rows[1] = InfoRowModel{"Replays folder", shortened_folder(watched),
                                     palette::kBodyText, "Found automatically: " + watched};
    else
        model.rows[1] = InfoRowModel{"Replays folder", "Auto-detect", palette::kBodyText, ""};
    model.rows[2] = InfoRowModel{"Stats source", std::string(kStatsSource), palette::kBodyText, ""};
    model.watch_warning = status.watch_warning;
    return model;
}

// Uses the same two colours as the "Game client" row of connection_card_model, so the chip and the
// row agree about the connection.
StandbyChip standby_chip(bool connected) {
    if (connected) return StandbyChip{"Game client connected", palette::kPositive};
    return StandbyChip{"Waiting for game client", palette::kAmber};
}

// The signed-out case returns early, leaving the name and region at their defaults;
// account_status_card looks at `signed_in` before it reads either group of fields.
AccountCardModel account_card_model(bool signed_in, const SignInStatus& wg_auth) {
    AccountCardModel model;
    model.signed_in = signed_in;
    if (!signed_in) {
        model.invitation = kSignInInvitation;
        model.button = "Sign in with Wargaming";
        return model;
    }
    model.display = wg_auth.display;
    const std::string& region = wg_auth.region;
    // A region of "eu" gives "Region · EU". Without a region the line stays empty and the card
    // leaves it out.
    if (!region.empty()) model.region_line = "Region · " + ascii_upper(region);
    model.button = "Manage account";
    return model;
}

// The array order is the column order, and the column count is taken from the array's size.
// nav_card uses the title as its ImGui ID, so titles should stay distinct.
const std::array<ExploreCard, 3> kExploreViewCards = {{
    {IconKind::Shield, "Clan Dashboard", "Activity, win-rate trends, clan wars and recruiting",
     AppView::Clan},
    {IconKind::Crosshair, "Matchmaking",
     "Win-rate by time of day, server population and opponent classes", AppView::Matchmaking},
    {IconKind::Sliders, "What-if Simulator", "Project damage, win-rate and PR from how you play",
     AppView::WhatIf},
}};

const std::array<ExploreCard, 2> kExploreToolCards = {{
    {IconKind::Swords, "Battle History",
     "Review your recent battles, scoreboards and scouting reports from replays", AppView::History},
    {IconKind::Cup, "Armor Viewer",
     "Inspect any ship's real 3D armor and test shell penetration angles", AppView::Armory},
}};

// Counts of 0 and 1 both give the bare text; a count of 3 appends " ×3".
std::string capability_entry_text(std::string_view text, std::uint32_t count) {
    if (count <= 1) return std::string(text);
    return std::string(text) + " ×" + std::to_string(count);
}

std::string spot_range_text(float km) {
    // Rounds to one decimal before deciding on the format, so that a value which rounds to a whole
    // number loses its decimal: 9.96 becomes 10.0 and prints "10", while 9.25 becomes 9.3 and
    // prints "9.3". The small tolerance absorbs floating-point error, as values with a real
    // decimal are at least 0.1 away from a whole number.
    const double rounded = std::round(static_cast<double>(km) * 10.0) / 10.0;
    char buffer[32];
    if (std::fabs(rounded - std::round(rounded)) < 0.001)
        std::snprintf(buffer, sizeof buffer, "%.0f", std::round(rounded));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
    return buffer;
}

SpotOrderTexts spot_order_texts(std::span<const std::pair<std::string, float>> entries) {
    // Entries keep the order they arrive in; nothing is sorted here, so the caller decides the
    // order. Eight entries give six texts and `more` = 2, while six or fewer leave `more` at its
    // default.
    constexpr std::size_t kShown = 6;
    SpotOrderTexts texts;
    for (std::size_t i = 0; i < entries.size() && i < kShown; ++i)
        texts.shown.push_back(entries[i].first + " " + spot_range_text(entries[i].second));
    // Seven or more entries end with the count of those not shown.
    if (entries.size() > kShown) texts.more = entries.size() - kShown;
    return texts;
}

// ---- The page ----

void battle_idle_view(bool source_connected, const BattleStatus& status, AppState& state,
                      bool signed_in, const SignInStatus& wg_auth, const AppCommands& commands,
                      WindowRequests&) {
    // Scopes the ImGui IDs of the page. It must be matched by the PopID at the end, so an early
    // return in between would unbalance the ID stack.
    ImGui::PushID("battle_idle");
    standby_card(source_connected);
    vertical_space(14.0f);
    idle_status_cards(source_connected, status, commands,
                      SignInSlots{state.sign_in.auth_status, state.dialogs.auth_open,
                                  commands.settings.get_wg_auth_status},
                      state.dialogs, signed_in, wg_auth);
    vertical_space(14.0f);
    label(caption_text("Explore"));
    accent_rule();
    vertical_space(8.0f);
    // A shortcut takes effect once the whole page is drawn; the tab strip follows next frame.
    std::optional<AppView> chosen;
    // Both rows write to the same optional, and only on a click, so the second row keeps a choice
    // made in the first.
    explore_view_cards(chosen);
    vertical_space(10.0f);
    explore_tool_cards(chosen);
    if (chosen) state.nav.view = *chosen;
    ImGui::PopID();
}

void game_folder_picker(std::string& folder_input, std::string& folder_message,
                        const BattleStatus& status, const AppCommands& commands) {
    ImGui::PushID("game_folder_scope");

    vertical_space(6.0f);
    centre_next(42.0f);
    // Read after centre_next has moved the cursor and before Dummy advances it. The Dummy reserves
    // the space in the layout; the icon is then painted into that rectangle.
    const ImVec2 icon_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(42.0f, 42.0f));
    paint_icon(Painter::window(), Rect::from_size(icon_at, ImVec2(42.0f, 42.0f)), IconKind::Folder,
               palette::kAccent, 3.57f);

    vertical_space(10.0f);
    const RichText title = strong_text("Select your World of Warships folder", 18.0f);
    centre_next(text_size(title.text, title.style).x);
    label(title);
    vertical_space(4.0f);
    wrapped_label(
        "Pick your game install or its replays subfolder so Tidebell Agent can watch for battles.",
        TextStyle{FontFamily::Proportional, 12.5f, palette::kMutedText}, 0.0f, 0.5f);

    vertical_space(16.0f);
    centre_next(primary_button_size("Browse folder…").x);
    // The `&&` ensures that pick_folder runs only on a click. The message is replaced only when
    // the answer reports that no folder dialog could be shown; the row below then lets the user
    // enter a path instead.
    if (primary_button("Browse folder…").clicked && no_folder_dialog(commands.shell.pick_folder()))
        folder_message = std::string(kNoFolderDialogText);

    vertical_space(10.0f);
    folder_path_row(folder_input, folder_message, commands.settings.set_replays_path_from_user,
                    0.5f);
    const std::string& configured = status.replays_path_configured;
    // Shows the full path rather than the shortened one, as this text can wrap.
    if (!configured.empty()) {
        vertical_space(8.0f);
        wrapped_label("Current: " + configured,
                      TextStyle{FontFamily::Proportional, 10.5f, palette::kFaint}, 0.0f, 0.5f);
    }
    vertical_space(4.0f);
    ImGui::PopID();
}

void demo_banner(AppState& state, const AppCommands& commands) {
    ImGui::PushID("demo_banner");
    const TextStyle tag{FontFamily::Semibold, 12.0f, palette::kAmber};
    const TextStyle text{FontFamily::Proportional, 12.5f, palette::kBodyText};
    constexpr std::string_view kTag = "SAMPLE BATTLE";
    constexpr std::string_view kText =
        "This is demo data. Start World of Warships and enter a battle to see your real lineup.";
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 button = secondary_button_size("Got it");
    const ImVec2 tag_size = text_size(kTag, tag);

    // The explanation takes what the button leaves and wraps when the row is narrow.
    const float text_width =
        std::max(1.0f, width - 8.0f - spacing - tag_size.x - 4.0f - spacing - button.x);
    // The height must be known before the row starts so that its pieces can be centred in it. With
    // a width of 600, spacing 8, a tag of 100 and a button of 60, the text gets 600 − 8 − 8 − 100
    // − 4 − 8 − 60 = 412, and its wrapped height competes with the button and the tag.
    const float text_height = wrapped_height(kText, text, text_width);
    const float height = std::max({button.y, tag_size.y, text_height});

    // The row's own gap is zero because the distances are placed as empty pieces below. They must
    // match the terms subtracted for `text_width`, or the text would run into the button.
    Row row(0.0f, height);
    row.place(ImVec2(8.0f, 8.0f));
    const ImVec2 dot_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(8.0f, 8.0f));
    Painter::window().disc(dot_at + ImVec2(4.0f, 4.0f), 3.4f, palette::kAmber);
    row.place(ImVec2(spacing, 0.0f));
    row.place(tag_size);
    label(kTag, tag);
    row.place(ImVec2(4.0f, 0.0f));
    row.place(ImVec2(text_width, text_height));
    wrapped_label(kText, text, text_width);
    row.finish();

    // The button is positioned by hand: flush with the right edge and centred vertically. In a
    // banner 40 high, a button 28 high starts 6 below the top.
    ImGui::SetCursorScreenPos(
        ImVec2(start.x + width - button.x, start.y + (height - button.y) * 0.5f));
    if (secondary_button("Got it").clicked) {
        // The flag in the state changes immediately, without waiting for the commands to be
        // reflected back.
        state.prefs.demo_banner_dismissed = true;
        commands.battle.set_demo_banner_dismissed(true);
        commands.shell.set_first_run_done(true);
    }
    // Goes back to the start and reserves the whole banner as one item, so that whatever follows
    // begins below it and not below the hand-placed button.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
    ImGui::PopID();
}

// ---- Its cards ----

void standby_card(bool source_connected) {
    page_card(false, [&] {
        const float width = ImGui::GetContentRegionAvail().x;
        const float gap = 14.0f;
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        const RichText title = strong_text("Standby", 22.0f);
        const TextStyle body{FontFamily::Proportional, 13.0f, palette::kBodyText};
        const StandbyChip chip = standby_chip(source_connected);
        // What the 84-wide emblem and the gap leave: 600 becomes 502. The floor of 1 keeps the
        // wrap width positive in a very narrow window.
        const float text_width = std::max(1.0f, width - 84.0f - gap);
        // Adds up the group drawn below, piece by piece: title, spacing, wrapped text, spacing,
        // the 8 of extra space and the chip. A change to that group needs the same change here, or
        // the block will no longer be centred beside the emblem.
        const float block_height = std::ceil(text_size(title.text, title.style).y) + spacing +
                                   wrapped_height(kStandbyText, body, text_width) + spacing + 8.0f +
                                   status_chip_size(chip.text).y;
        Row row(gap, std::max(84.0f, block_height));
        row.place(ImVec2(84.0f, 84.0f));
        radar_emblem();
        row.place(ImVec2(text_width, block_height));
        // The group makes title, text and chip count as a single item in the row, and keeps each
        // of their lines starting at the text column rather than under the emblem.
        ImGui::BeginGroup();
        label(title);
        wrapped_label(kStandbyText, body, text_width);
        vertical_space(8.0f);
        status_chip(chip.text, chip.colour);
        ImGui::EndGroup();
        row.finish();
    });
}

void idle_status_cards(bool source_connected, const BattleStatus& status,
                       const AppCommands& commands, SignInSlots account, Dialogs& dialogs,
                       bool signed_in, const SignInStatus& wg_auth) {
    // The column count and the cases of the switch belong together: the default case draws the
    // third column, so a fourth would repeat it.
    equal_columns("idle_status_cards", 3, [&](int column) {
        page_card(true, [&] {
            switch (column) {
                case 0:
                    connection_card("Connection", source_connected, status, commands, dialogs);
                    break;
                case 1:
                    account_status_card("Wargaming account", signed_in, wg_auth, commands, account);
                    break;
                default:
                    how_it_works_card("How it works");
                    break;
            }
        });
    });
}

void connection_card(std::optional<std::string_view> heading, bool connected,
                     const BattleStatus& status, const AppCommands& commands, Dialogs& dialogs) {
    // The model is rebuilt on each call, so the rows follow the status without any cached copy to
    // refresh.
    const ConnectionCardModel model = connection_card_model(connected, status);
    at_least_tall(kIdleCardMinHeight, [&] {
        // The heading is optional so that the card can also be used where a title is already
        // present.
        if (heading) card_heading(*heading);
        for (std::size_t i = 0; i < model.rows.size(); ++i) {
            if (i > 0) vertical_space(6.0f);
            const InfoRowModel& row = model.rows[i];
            info_row(row.label, row.value, row.colour, row.tooltip);
        }
        if (!model.watch_warning.empty()) {
            vertical_space(8.0f);
            wrapped_label(model.watch_warning,
                          TextStyle{FontFamily::Proportional, 11.5f, palette::kAmber}, 0.0f);
        }
        vertical_space(10.0f);
        // Both flags are overwritten from the same answer, so a new attempt also clears the
        // outcome of the previous one. They live in `dialogs` because the notes below must remain
        // visible in the frames after the click.
        if (secondary_button("Change replays folder").clicked) {
            const nlohmann::json answer = commands.shell.pick_folder();
            dialogs.folder_rejected = folder_rejected_after(answer);
            dialogs.no_folder_dialog = no_folder_dialog(answer);
        }
        // Without a folder dialog the path can be typed here instead. The text and its message are
        // kept in `dialogs` too, so they survive from frame to frame.
        if (dialogs.no_folder_dialog) {
            no_folder_dialog_note();
            vertical_space(6.0f);
            folder_path_row(dialogs.folder_input, dialogs.folder_message,
                            commands.settings.set_replays_path_from_user);
        }
        if (dialogs.folder_rejected) {
            vertical_space(4.0f);
            wrapped_label(kFolderRejectedText,
                          TextStyle{FontFamily::Proportional, 11.0f, palette::kAmber}, 0.0f);
        }
    });
}

void account_status_card(std::string_view title, bool signed_in, const SignInStatus& wg_auth,
                         const AppCommands& commands, SignInSlots account) {
    const AccountCardModel model = account_card_model(signed_in, wg_auth);
    at_least_tall(kIdleCardMinHeight, [&] {
        card_heading(title);
        // Either branch sets this from its own button, so signing in and managing the account
        // share the handling below.
        bool clicked = false;
        if (model.signed_in) {
            label(strong_text(model.display, 15.0f));
            if (!model.region_line.empty())
                label(model.region_line,
                      TextStyle{FontFamily::Proportional, 12.0f, palette::kMutedText});
            vertical_space(10.0f);
            clicked = secondary_button(model.button).clicked;
        } else {
            wrapped_label(model.invitation,
                          TextStyle{FontFamily::Proportional, 12.5f, palette::kBodyText}, 0.0f);
            vertical_space(12.0f);
            clicked = primary_button(model.button).clicked;
        }
        if (clicked) {
            // The status is fetched and stored before the window's flag is set, so the window
            // opens with the current status and not an older one.
            store_sign_in_status(account.wg_status, commands.settings.get_wg_auth_status());
            account.show_wg_auth = true;
        }
    });
}

void how_it_works_card(std::string_view title) {
    at_least_tall(kIdleCardMinHeight, [&] {
        card_heading(title);
        numbered_step(1, "Launch World of Warships");
        vertical_space(8.0f);
        numbered_step(2, "Enter any battle");
        vertical_space(8.0f);
        numbered_step(3, "Both teams populate with live stats");
    });
}

void explore_view_cards(std::optional<AppView>& chosen) {
    // `chosen` is written only on a click, so columns drawn afterwards do not reset it.
    equal_columns("explore_view_cards", static_cast<int>(kExploreViewCards.size()),
                  [&](int column) {
                      const ExploreCard& card = kExploreViewCards[column];
                      if (nav_card(card.icon, card.title, card.subtitle)) chosen = card.view;
                  });
}

void explore_tool_cards(std::optional<AppView>& chosen) {
    equal_columns("explore_tool_cards", static_cast<int>(kExploreToolCards.size()),
                  [&](int column) {
                      const ExploreCard& card = kExploreToolCards[column];
                      if (nav_card(card.icon, card.title, card.subtitle)) chosen = card.view;
                  });
}

// ---- Small pieces ----

void info_row(std::string_view label_text, std::string_view value, Colour colour,
              std::string_view tooltip) {
    const TextStyle label_style{FontFamily::Proportional, 12.0f, palette::kMutedText};
    const TextStyle value_style{FontFamily::Semibold, 12.0f, colour};
    // Kept because drawing the label moves the cursor, and the value has to go back to the same
    // line.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Rect label_box = label(label_text, label_style);
    const ImVec2 value_size = text_size(value, value_style);
    // Right-aligns the value but never lets it overlap the label. In a row 300 wide, a value of 80
    // starts at 220. A value of 280 would start at 20, so next to a label of 90 with spacing 8 it
    // starts at 98 and runs past the right edge instead.
    const float x = std::max(start.x + width - value_size.x,
                             label_box.right() + ImGui::GetStyle().ItemSpacing.x);
    const ImVec2 after_label = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(x, start.y));
    const Rect value_box = label(value, value_style);
    // Continues below the taller of the two texts, back at the left edge, as the value has left
    // the cursor wherever its own line ended.
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, std::max(after_label.y, ImGui::GetCursorScreenPos().y)));
    // The ID comes from the label, so rows within one ID scope need different labels. Only the
    // value's box reacts to the pointer, not the whole row.
    const std::string id = "info_row/" + std::string(label_text);
    hover_text(interact(value_box, id, false), tooltip);
}

bool nav_card(IconKind icon, std::string_view title, std::string_view subtitle) {
    // Passes the begin and end of the title because a string_view need not end with a null
    // character.
    ImGui::PushID(title.data(), title.data() + title.size());
    const Rect outer = page_card(false, [&] {
        at_least_tall(kNavCardMinHeight, [&] {
            const RichText heading = strong_text(title, 14.5f);
            const ImVec2 heading_size = text_size(heading.text, heading.style);
            Row row(4.0f, std::max(22.0f, heading_size.y));
            row.place(ImVec2(22.0f, 22.0f));
            const ImVec2 icon_at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(22.0f, 22.0f));
            paint_icon(Painter::window(), Rect::from_size(icon_at, ImVec2(22.0f, 22.0f)), icon,
                       palette::kAccent, 1.87f);
            row.place(heading_size);
            label(heading);
            row.finish();
            vertical_space(6.0f);
            wrapped_label(subtitle, TextStyle{FontFamily::Proportional, 11.5f, palette::kMutedText},
                          0.0f);
        });
    });
    // The pointer area is added after the card is drawn, since only then is its rectangle known.
    // The hover effect is therefore painted over the content, which is why its fill is as faint as
    // 0.05.
    const Response response = interact(outer, title, true);
    if (response.hovered) {
        const Painter painter = Painter::window();
        painter.rect_filled(outer, palette::kAccent * 0.05f, 13.0f);
        painter.rect_stroke(outer, palette::kAccent * 0.85f, 1.2f, 13.0f);
    }
    ImGui::PopID();
    return response.clicked;
}

void radar_emblem() {
    // Takes the position before the Dummy moves the cursor; everything else is painted relative to
    // the centre of the reserved 84 × 84 square.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(84.0f, 84.0f));
    const Painter painter = Painter::window();
    const ImVec2 centre = at + ImVec2(42.0f, 42.0f);
    paint_radar_glyph(painter, centre, 38.64f);
    // Reaches 17 to each side of the centre, a 34 × 34 badge. It is painted after the radar glyph
    // so that it covers the glyph's middle, and the icon goes on top of it.
    const Rect square{centre - ImVec2(17.0f, 17.0f), centre + ImVec2(17.0f, 17.0f)};
    painter.rect_filled(square, palette::kAccentBorder, 7.0f);
    paint_icon(painter, square, IconKind::BarChart, palette::kTextOnAccent, 2.0f);
}

void numbered_step(std::uint8_t number, std::string_view text) {
    const TextStyle text_style{FontFamily::Proportional, 12.5f, palette::kBrightText};
    const ImVec2 size = text_size(text, text_style);
    // The row is at least as tall as the 22-high number disc, and grows if the text is taller.
    Row row(4.0f, std::max(22.0f, size.y));
    row.place(ImVec2(22.0f, 22.0f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(22.0f, 22.0f));
    const Painter painter = Painter::window();
    const ImVec2 centre = at + ImVec2(11.0f, 11.0f);
    painter.disc(centre, 11.0f, palette::kAccent * 0.18f);
    painter.circle(centre, 11.0f, palette::kAccent * 0.5f, 1.0f);
    // std::to_string promotes the 8-bit number to int, so 1 prints as "1" rather than as a
    // character code. The (0.5, 0.5) anchor puts the digit's middle at the disc's centre.
    painter.text(centre, std::to_string(number),
                 TextStyle{FontFamily::Semibold, 12.0f, palette::kAccent}, ImVec2(0.5f, 0.5f));
    row.place(size);
    label(text, text_style);
    row.finish();
}

namespace {

// The label box that opens a capability row: 52 × 14, the label at its left, centred.
void capability_label(std::string_view text, Colour colour) {
    // The box has a fixed width whatever the label's length, so the entries of rows stacked above
    // each other start at the same x.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(52.0f, 14.0f));
    Painter::window().text(at + ImVec2(0.0f, 7.0f), text,
                           TextStyle{FontFamily::Semibold, 9.5f, colour}, ImVec2(0.0f, 0.5f));
}

// Items of a capability row flow left to right and continue on the next line when the next
// one would pass the right edge.
void flow_item(bool first, float width) {
    // The first item of a flow stays where the cursor is. For later ones SameLine moves behind the
    // previous item, so the available width is what remains of that line: with 40 left, an item of
    // 55 moves to the next line, and one of 30 stays.
    if (first) return;
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

void capability_row(std::string_view label_text, Colour label_colour,
                    const std::function<void()>& entries) {
    // The tighter spacing applies to the gaps between items as well as between wrapped lines, so
    // it has to stay pushed until the group ends. `entries` is called before this returns, which
    // lets the callers' lambdas capture their locals by reference.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 3.0f));
    ImGui::BeginGroup();
    capability_label(label_text, label_colour);
    entries();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void flow_label(std::string_view text, const TextStyle& style) {
    // Passes false even for a row's first entry, because the label box is always in front of it.
    // The width is measured in the style used for drawing; otherwise the wrapping decision would
    // be off.
    flow_item(false, text_size(text, style).x);
    label(text, style);
}

}  // namespace

void capability_range_row(std::string_view label_text, Colour label_colour,
                          std::span<const std::pair<std::string, std::uint32_t>> entries) {
    const TextStyle entry{FontFamily::Proportional, 11.5f, palette::kBodyText};
    capability_row(label_text, label_colour, [&] {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The dot and the entry after it flow separately, so a dot may end one line while its
            // entry starts the next. The dot is measured with `entry`, which has the same font and
            // size as dot_separator and differs only in colour.
            if (i > 0) {
                flow_item(false, text_size("·", entry).x);
                dot_separator();
            }
            flow_label(capability_entry_text(entries[i].first, entries[i].second), entry);
        }
    });
}

void spot_order_row(std::string_view label_text, Colour label_colour,
                    std::span<const std::pair<std::string, float>> entries) {
    const TextStyle entry{FontFamily::Proportional, 11.5f, palette::kBodyText};
    const TextStyle arrow{FontFamily::Proportional, 11.0f, palette::kFaint};
    const SpotOrderTexts texts = spot_order_texts(entries);
    capability_row(label_text, label_colour, [&] {
        // Eight entries are drawn as six texts joined by ">" and followed by "+2". The counter
        // gets no arrow in front, as it is not a further step in the order.
        for (std::size_t i = 0; i < texts.shown.size(); ++i) {
            if (i > 0) flow_label(">", arrow);
            flow_label(texts.shown[i], entry);
        }
        if (texts.more > 0)
            flow_label("+" + std::to_string(texts.more),
                       TextStyle{FontFamily::Proportional, 11.5f, palette::kFaint});
    });
}

void dot_separator() {
    label("·", TextStyle{FontFamily::Proportional, 11.5f, palette::kFaint});
}

}  // namespace tidebell::ui
