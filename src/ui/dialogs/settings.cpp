// Sections: texts and decisions · actions · drawing.
#include "ui/dialogs/settings.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "core/crash_log.hpp"
#include "core/version.hpp"
#include "ui/dialogs/update_popup.hpp"
#include "ui/layout.hpp"
#include "ui/status/folder_answer.hpp"
#include "ui/status/settings_answers.hpp"
#include "ui/theme.hpp"
#include "ui/view_settings.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr TextStyle kHintStyle{FontFamily::Proportional, 11.0f, palette::kMutedText};
constexpr TextStyle kWarningStyle{FontFamily::Proportional, 11.0f, palette::kAmber};
constexpr TextStyle kFolderStyle{FontFamily::Proportional, 12.0f, palette::kBodyText};
constexpr TextStyle kRegionCaptionStyle{FontFamily::Proportional, 12.0f, palette::kMutedText};
constexpr TextStyle kSignedInStyle{FontFamily::Semibold, 14.0f, palette::kBrightText};
constexpr TextStyle kLatestStyle{FontFamily::Proportional, 11.5f, rgb(0x5cb892)};
constexpr TextStyle kAvailableStyle{FontFamily::Proportional, 11.5f, palette::kAccent};
constexpr TextStyle kTooltipStyle{FontFamily::Proportional, 13.0f, palette::kBodyText};
constexpr float kSectionTitleGap = 6;
constexpr float kChipHintGap = 2;

std::string upper_ascii(std::string text) {
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, and bytes above 0x7F are negative where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `text` cut to fit `width` in `style`, ending in "…" when cut.
std::string fitted_text(const std::string& text, const TextStyle& style, float width) {
    if (text_size(text, style).x <= width) return text;
    std::string cut = text;
    // Each pass removes at least one byte, so the loop ends. The width is measured again with the
    // ellipsis added, since that is the string that gets drawn.
    while (!cut.empty()) {
        // Drop one whole UTF-8 character: its continuation bytes and its lead byte.
        std::size_t end = cut.size() - 1;
        // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 turns into 0x80. For "aé"
        // (61 C3 A9) `end` starts at 2, steps back over A9 to the lead byte C3 at 1, and the
        // resize leaves "a". The test `end > 0` stops the walk at the first byte even if the text
        // holds no lead byte.
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
            --end;
        cut.resize(end);
        if (text_size(cut + "…", style).x <= width) return cut + "…";
    }
    // Reached when not even the ellipsis alone fits, so the result can be wider than `width`;
    // callers get a visible mark instead of an empty line.
    return "…";
}

// A chip with its hint 2 points under it; true when the chip was clicked.
bool chip_with_hint(std::string_view chip, bool selected, std::string_view hint) {
    // The click is only remembered here, so the hint is still drawn in the frame of the click and
    // the layout does not jump.
    const bool clicked = choice_chip(chip, selected).clicked;
    vertical_space(kChipHintGap);
    dialog_hint(hint);
    return clicked;
}

void section_title(std::string_view title) {
    label(caption_text(title));
}

// An amber warning under a control: 4 points down, 11 pt, wrapped.
void warning_text(std::string_view text) {
    vertical_space(4);
    wrapped_label(text, kWarningStyle, 0);
}

}  // namespace

// --- Texts and decisions ----------------------------------------------------------------------

std::string share_hint(std::string_view site_name) {
    return "Contributes ship builds & anonymous matchmaking samples to " + std::string(site_name) +
           ". Applies immediately — no restart needed.";
}

std::string feedback_hover(std::string_view site_name) {
    return "Open the " + std::string(site_name) + " contact page in your browser";
}

std::string feedback_url(std::string_view base_url) {
    // Drops every trailing slash so that the path is joined with exactly one: "base//" becomes
    // "base/about". An empty base gives just "/about".
    while (!base_url.empty() && base_url.back() == '/')
        base_url.remove_suffix(1);
    return std::string(base_url) + "/about";
}

// Only the fact that a key is saved reaches the window; the key itself is not passed in, and the
// hint stands in the empty field in its place.
std::string_view stats_key_hint(bool key_saved) {
    return key_saved ? "API key ✓ saved — type to replace" : "brinedex API key (optional)";
}

std::string_view tray_hint(bool tray_available) {
    return tray_available
               ? "The × button hides the agent to the system tray instead of exiting — it keeps "
                 "watching battles in the background. Left-click the tray icon to reopen it; Quit "
                 "lives in the tray menu."
               : "System tray unavailable on this system — the close button always exits.";
}

std::string autostart_error_text(std::string_view error) {
    return "Couldn't update the login autostart entry: " + std::string(error) + ".";
}

// The configured path wins over the watched one, and "Auto-detect" is left for when both are
// empty. The flag is true for either path, also for a watched one that nobody configured:
// settings_panel uses it to decide whether the line gets a tooltip with the full path.
ReplaysFolderLine replays_folder_line(const BattleStatus& status) {
    if (!status.replays_path_configured.empty()) return {status.replays_path_configured, true};
    if (!status.replays_path_watched.empty()) return {status.replays_path_watched, true};
    return {"Auto-detect", false};
}

AccountLine account_line(const SignInStatus& auth_status) {
    AccountLine line;
    line.signed_in = auth_status.signed_in;
    // Signed out, the texts are not filled in; settings_panel draws the region choice and the
    // sign-in button instead.
    if (!line.signed_in) return line;
    line.signed_in_as = "Signed in as " + auth_status.display;
    // The region line is optional on its own: "eu" gives "Region · EU", while an empty region
    // leaves the text unset, which settings_panel tests before drawing it.
    if (!auth_status.region.empty()) line.region = "Region · " + upper_ascii(auth_status.region);
    return line;
}

// Turns the result of the last check into one line to draw. With no outcome yet, the line goes
// back as constructed, and settings_panel adds neither text nor gap for kind None.
UpdateOutcomeLine update_outcome_line(const std::optional<UpdateCheckOutcome>& outcome,
                                      std::string_view running_version) {
    UpdateOutcomeLine line;
    if (!outcome) return line;
    if (std::holds_alternative<UpToDate>(*outcome)) {
        line.kind = UpdateOutcomeLine::Kind::Latest;
        line.text = "You're on the latest version (v" + std::string(running_version) + ").";
    } else if (std::holds_alternative<UpdateCheckFailed>(*outcome)) {
        // The reason (a status code, a transport error) is in the log, not in the window.
        line.kind = UpdateOutcomeLine::Kind::Failed;
        line.text = std::string(kUpdateCheckFailedText);
    } else if (const auto* manifest = std::get_if<UpdateManifest>(&*outcome)) {
        line.kind = UpdateOutcomeLine::Kind::Available;
        line.text = "Version " + manifest->version + " is available.";
        // Must be set together with kind Available, because settings_panel dereferences the
        // manifest for that kind without a further test. It is a copy, so the line does not depend
        // on the lifetime of `outcome`.
        line.manifest = *manifest;
    }
    return line;
}

// --- Actions ----------------------------------------------------------------------------------

void toggle_share_battle_data(SettingsMirror& prefs, const SettingsCommands& commands) {
    const bool wanted = !prefs.share_battle_data;
    // The mirror follows only when the command accepts the answer. Otherwise the chip keeps its
    // old state and the next click asks for the same value again.
    if (commands.answer_share_prompt(wanted)) prefs.share_battle_data = wanted;
}

// Unlike the sharing and login switches, this one flips the mirror first and looks at no answer
// from the command.
void toggle_streamer_mode(SettingsMirror& prefs, const SettingsCommands& commands) {
    prefs.streamer_mode = !prefs.streamer_mode;
    commands.set_streamer_mode(prefs.streamer_mode);
}

void toggle_minimize_to_tray(SettingsMirror& prefs, const SettingsCommands& commands) {
    prefs.minimize_to_tray = !prefs.minimize_to_tray;
    commands.set_minimize_to_tray(prefs.minimize_to_tray);
}

void toggle_start_at_login(SettingsMirror& prefs, const SettingsCommands& commands) {
    const bool wanted = !prefs.start_with_windows;
    // An empty string means success. The autostart entry is changed before the preference, so a
    // failure leaves both the mirror and the stored setting as they were.
    const std::string error = commands.set_autostart(wanted);
    if (!error.empty()) {
        // Kept in the mirror and not just shown once: settings_panel draws it in every frame until
        // a later attempt succeeds and clears it.
        prefs.autostart_error = autostart_error_text(error);
        return;
    }
    prefs.start_with_windows = wanted;
    prefs.autostart_error.clear();
    commands.set_start_with_windows(wanted);
}

// Sends the typed draft as it is, an empty one included, and takes from the answer whether a key
// is now configured.
void save_stats_key(SettingsMirror& prefs, const SettingsCommands& commands) {
    const JsonRead<bool> configured =
        decode_stats_key_answer(commands.save_stats_api_key(prefs.stats_key_draft));
    if (!configured.ok()) log_error("settings", "statistics key answer: " + configured.error);
    // An answer without a value counts as no key saved, so the field goes back to the "optional"
    // hint.
    prefs.stats_key_saved = configured.value.value_or(false);
    // Cleared whatever the answer was, so the typed key does not stay in the field or in the
    // mirror after a failed save.
    prefs.stats_key_draft.clear();
}

void change_replays_folder(Dialogs& dialogs, FrameTimers& timers, const ShellCommands& shell) {
    // An answer that cannot be read is treated as a default FolderPick. Both flags below are
    // overwritten by each pick, so a warning from an earlier attempt does not outlast the next
    // one.
    const FolderPick pick = decode_folder_pick(shell.pick_folder()).value.value_or(FolderPick{});
    dialogs.folder_rejected = pick.rejected;
    dialogs.no_folder_dialog = pick.no_folder_dialog;
    // Reset after every pick, also after a rejected or unreadable one.
    timers.last_poll_at = 0;
}

void open_sign_in_from_settings(Dialogs& dialogs, SignInState& sign_in,
                                const SettingsCommands& commands) {
    // The status is fetched and stored before the flag opens the sign-in dialog, so the dialog
    // does not start from an older one.
    store_sign_in_status(sign_in.auth_status, commands.get_wg_auth_status());
    dialogs.auth_open = true;
    // Only the flag changes here; settings_panel, which calls this in the middle of drawing, still
    // draws its remaining sections in this frame.
    dialogs.settings_open = false;
}

// Hands the manifest over, clears an earlier dismissal and closes the settings. update_notice_row
// sets the same three values through its reference parameters, so the two have to change together.
void show_update(Dialogs& dialogs, SelfUpdateState& update, const UpdateManifest& manifest) {
    update.available_update = manifest;
    dialogs.update_dismissed = false;
    dialogs.settings_open = false;
}

// --- Drawing ----------------------------------------------------------------------------------

void dialog_section_gap() {
    vertical_space(10);
    // A separator with a spacing of 6: its line in the middle of a 6-point band.
    const float width = ImGui::GetContentRegionAvail().x;
    // Read before Dummy, which moves the cursor past the band. The painter takes up no layout
    // space, so Dummy reserves the height and the line is then drawn over it.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 6));
    const Stroke& stroke = dark_theme().noninteractive.background_stroke;
    Painter::window().line(ImVec2(pos.x, pos.y + 3), ImVec2(pos.x + width, pos.y + 3),
                           stroke.colour, stroke.width);
    vertical_space(8);
}

void dialog_hint(std::string_view text) {
    wrapped_label(text, kHintStyle, 0);
}

void stats_key_section(SettingsMirror& prefs, const SettingsCommands& commands) {
    const ImVec2 button = secondary_button_size("Save");
    const float field_height = ImGui::GetFrameHeight();
    // The row takes the height of its taller item, which is why both sizes are measured before
    // anything is drawn. Each item is then placed with its size just before it is drawn.
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(button.y, field_height));
    row.place(ImVec2(kStatsKeyFieldWidth, field_height));
    ImGui::SetNextItemWidth(kStatsKeyFieldWidth);
    // ImGui expects a null-terminated string, which a string_view does not promise. The named copy
    // also keeps the characters alive during the call.
    const std::string hint(stats_key_hint(prefs.stats_key_saved));
    // The password flag masks the typed characters. The draft is edited in place in every frame,
    // and nothing is sent until "Save" is clicked.
    ImGui::InputTextWithHint("##stats_key", hint.c_str(), &prefs.stats_key_draft,
                             ImGuiInputTextFlags_Password);
    // GetItemRectMin and GetItemRectMax describe the last item submitted, so this has to stay
    // directly after the input field.
    record_widget("stats_key", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    row.place(button);
    if (secondary_button("Save").clicked) save_stats_key(prefs, commands);
    row.finish();
}

void community_links(const AppCommands& commands) {
    const ImVec2 discord = secondary_button_size("Join Discord");
    const ImVec2 feedback = secondary_button_size("Send feedback");
    // The usual gap between neighbouring buttons: two points let their borders touch.
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(discord.y, feedback.y));
    row.place(discord);
    const Response join = secondary_button("Join Discord");
    hover_text(join, "Open the brinedex community Discord in your browser");
    if (join.clicked) commands.shell.open_url(commands.settings.community_invite_url);
    row.place(feedback);
    const Response send = secondary_button("Send feedback");
    // The tooltip names the host from the shell commands while the link is built from the
    // settings' base URL; these are two separate values.
    hover_text(send, feedback_hover(commands.shell.stats_site_host));
    if (send.clicked) commands.shell.open_url(feedback_url(commands.settings.stats_base_url()));
    row.finish();
    vertical_space(4);
    dialog_hint("Bug reports, ideas and questions land fastest on Discord.");
}

// An ImGui tooltip lasts one frame, so this has to be called in each frame in which the folder
// line is hovered. The path is wrapped here, not cut as it is in the line.
void replays_path_tooltip(std::string_view path) {
    ImGui::BeginTooltip();
    wrapped_label(path, kTooltipStyle, 0);
    ImGui::EndTooltip();
}

void settings_region_row(std::string& region) {
    // Upper case is for display only; `region` keeps the spelling of the choice list. The copy is
    // made before the list is drawn, so a new pick appears in the closed box from the next frame.
    const std::string shown = upper_ascii(region);
    const ImVec2 caption = text_size("Region", kRegionCaptionStyle);
    const float combo_width = 90;
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(caption.y, ImGui::GetFrameHeight()));
    row.place(caption);
    label("Region", kRegionCaptionStyle);
    row.place(ImVec2(combo_width, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(combo_width);
    if (ImGui::BeginCombo("##settings_region", shown.c_str())) {
        for (const RegionChoice& choice : region_choice_items()) {
            // The current choice is found by exact comparison, so a region spelled differently
            // from the list highlights no entry.
            if (ImGui::Selectable(choice.label, region == choice.region)) region = choice.region;
            record_widget(std::string("region ") + choice.label,
                          Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        }
        // ImGui allows EndCombo only after BeginCombo has returned true, so it belongs inside the
        // branch.
        ImGui::EndCombo();
    }
    record_widget("settings_region", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    row.finish();
}

void update_notice_row(const UpdateManifest& manifest, bool& settings_open,
                       std::optional<UpdateManifest>& available_update, bool& update_dismissed) {
    // The same sentence as in update_outcome_line, whose text settings_panel does not draw for
    // this case; a change of wording is needed in both places.
    const std::string text = "Version " + manifest.version + " is available.";
    const ImVec2 text_box = text_size(text, kAvailableStyle);
    const ImVec2 button = secondary_button_size("Show update");
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(text_box.y, button.y));
    row.place(text_box);
    label(text, kAvailableStyle);
    row.place(button);
    if (secondary_button("Show update").clicked) {
        // A copy is needed, since settings_panel passes a manifest that belongs to a local line
        // and is gone when the panel returns.
        available_update = manifest;
        update_dismissed = false;
        settings_open = false;
    }
    row.finish();
}

// Draws the sections from top to bottom and runs each action at the point where its control was
// clicked. A chip therefore shows its new state in the next frame, while texts drawn further down
// already see the change in this one.
void settings_panel(AppState& state, const AppCommands& commands, WindowRequests& window) {
    // DATA SHARING
    section_title("DATA SHARING");
    vertical_space(kSectionTitleGap);
    if (chip_with_hint("Share battle data", state.prefs.share_battle_data,
                       share_hint(commands.shell.stats_site_host)))
        toggle_share_battle_data(state.prefs, commands.settings);
    dialog_section_gap();

    // STREAMER MODE
    section_title("STREAMER MODE");
    vertical_space(kSectionTitleGap);
    if (chip_with_hint(
            "Streamer mode (hide player names)", state.prefs.streamer_mode,
            "Shows other players as \"Ally 2 / Enemy 5\" and hides their clan tags across the "
            "roster, battle reports, chat and CB end screens — stats and ships stay visible, and "
            "your own row stays real. Display only: uploads and shared battle data are not "
            "anonymized by this. Applies immediately."))
        toggle_streamer_mode(state.prefs, commands.settings);
    dialog_section_gap();

    // BRINEDEX API KEY
    section_title("BRINEDEX API KEY");
    vertical_space(2);
    dialog_hint(
        "Optional. Pulls roster stats from the brinedex Monitor API instead of the rate-limited "
        "public WG proxy, and authenticates the builds upload. Stored locally, never shown "
        "again.");
    vertical_space(6);
    stats_key_section(state.prefs, commands.settings);
    dialog_section_gap();

    // REPLAYS FOLDER
    section_title("REPLAYS FOLDER");
    vertical_space(kSectionTitleGap);
    const ReplaysFolderLine folder = replays_folder_line(state.live.status.status);
    const float avail = ImGui::GetContentRegionAvail().x;
    // The path is cut to the width left in the window, so the label can show less than the full
    // path that the tooltip holds.
    const Rect folder_box = label(fitted_text(folder.text, kFolderStyle, avail), kFolderStyle);
    // The order of the tests matters: interact runs only for a real path, so "Auto-detect" gets no
    // hover area.
    if (folder.configured && interact(folder_box, "replays_path", false).hovered)
        replays_path_tooltip(folder.text);
    vertical_space(6);
    if (secondary_button("Change replays folder").clicked)
        change_replays_folder(state.dialogs, state.timers, commands.shell);
    // Tested after the button, so the result of a pick shows in the same frame. Without a folder
    // dialog the user can type the path instead. The rejection warning below is independent, and
    // both can show together.
    if (state.dialogs.no_folder_dialog) {
        warning_text(kNoFolderDialogText);
        vertical_space(6);
        folder_path_row(state.dialogs.folder_input, state.dialogs.folder_message,
                        commands.settings.set_replays_path_from_user);
    }
    if (state.dialogs.folder_rejected) warning_text(kFolderRejectedText);
    dialog_section_gap();

    // WARGAMING ACCOUNT
    section_title("WARGAMING ACCOUNT");
    vertical_space(kSectionTitleGap);
    const AccountLine account = account_line(state.sign_in.auth_status.status);
    // Collects the click from either branch, so "Manage account" and "Sign in with Wargaming" lead
    // to the same action after the section's controls are drawn.
    bool open_sign_in = false;
    if (account.signed_in) {
        label(account.signed_in_as, kSignedInStyle);
        if (!account.region.empty()) label(account.region, kRegionCaptionStyle);
        vertical_space(8);
        open_sign_in = secondary_button("Manage account").clicked;
    } else {
        settings_region_row(state.sign_in.region);
        vertical_space(8);
        open_sign_in = primary_button("Sign in with Wargaming").clicked;
    }
    if (open_sign_in) open_sign_in_from_settings(state.dialogs, state.sign_in, commands.settings);
    dialog_section_gap();

    // UPDATES
    section_title("UPDATES");
    vertical_space(kSectionTitleGap);
    // Tests the holder first and then what it holds before asking for a copy. The copy is taken
    // before version_card, whose callback can start a new check, so this frame still shows the
    // earlier result.
    const std::optional<UpdateCheckOutcome> outcome =
        state.update.update_check && *state.update.update_check
            ? (*state.update.update_check)->copy()
            : std::nullopt;
    version_card(
        update_check_running(state.update),
        [&] { start_update_check(state.update, commands.update); }, window);
    const UpdateOutcomeLine line = update_outcome_line(outcome, kVersion);
    // The gap is added only when a line follows, so the card is not left with extra space under
    // it.
    if (line.kind != UpdateOutcomeLine::Kind::None) vertical_space(4);
    switch (line.kind) {
        case UpdateOutcomeLine::Kind::None:
            break;
        case UpdateOutcomeLine::Kind::Latest:
            label(line.text, kLatestStyle);
            break;
        case UpdateOutcomeLine::Kind::Failed:
            wrapped_label(line.text, kWarningStyle, 0);
            break;
        case UpdateOutcomeLine::Kind::Available:
            update_notice_row(*line.manifest, state.dialogs.settings_open,
                              state.update.available_update, state.dialogs.update_dismissed);
            break;
    }
    dialog_section_gap();

    // SYSTEM
    section_title("SYSTEM");
    vertical_space(kSectionTitleGap);
    // The chip can be clicked without a tray too; only the hint under it changes.
    if (chip_with_hint("Minimize to tray on close", state.prefs.minimize_to_tray,
                       tray_hint(state.prefs.tray_available)))
        toggle_minimize_to_tray(state.prefs, commands.settings);
    vertical_space(8);
    if (chip_with_hint(kStartAtLoginChip, state.prefs.start_with_windows, kStartAtLoginHint))
        toggle_start_at_login(state.prefs, commands.settings);
    // Read after the chip's action, so a failed change is reported in the frame of the click.
    if (!state.prefs.autostart_error.empty()) warning_text(state.prefs.autostart_error);
    dialog_section_gap();

    // COMMUNITY & FEEDBACK
    section_title("COMMUNITY & FEEDBACK");
    vertical_space(kSectionTitleGap);
    community_links(commands);
    dialog_section_gap();

    // DISPLAY
    section_title("DISPLAY");
    vertical_space(2);
    dialog_hint(
        "Roster display (Fleet/Table view, color metric, stat columns) lives behind the sliders "
        "icon on the Battle tab. Other per-view options stay on their pages.");
    // The last section ends with a small space instead of dialog_section_gap, since there is
    // nothing below to separate.
    vertical_space(4);
}

void settings_body(AppState& state, DialogFrame& frame, const AppCommands& commands,
                   WindowRequests& window) {
    // The panel is passed as a callback for the modal layout to draw. When the layout reports a
    // new size, another repaint is requested so that the window does not have to wait for input to
    // show it.
    const bool resized = modal_body_layout(
        frame, [&] { settings_panel(state, commands, window); }, ImVec2(64, 64));
    if (resized) window.request_repaint();
}

}  // namespace tidebell::ui
