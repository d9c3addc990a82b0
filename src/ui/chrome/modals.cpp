// Sections: the catalogue · closing and keys · player detail and chat inputs · update popup ·
// surfaces and bodies · the dialogs.
#include "ui/chrome/modals.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "ui/format.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kSurfaceFill = rgb(0x151e2b);
constexpr Colour kSurfaceStroke = rgb(0x273545);
const Shadow kDialogShadow{ImVec2(0, 7), 27, 0, premultiplied(0, 0, 0, 80)};
const Shadow kSmallShadow{ImVec2(0, 3), 11, 0, premultiplied(0, 0, 0, 48)};

// A body is kept at least this much narrower than the viewport: in a 400-wide viewport the
// 366-wide Help body is cut to 320.
constexpr float kBodyWidthInset = 80;
// The same limit for the height: a 720-high viewport leaves the scroll area 520 at most.
constexpr float kBodyHeightInset = 200;
constexpr float kDetailHeightInset = 220;
constexpr float kModalTitleSize = 18;
constexpr float kCloseButtonSize = 22;
constexpr float kHeaderGap = 10;

// ImGui's own background is off because begin_floating_surface and draw_backdrop paint their fills
// themselves, and its scrolling is off because a body scrolls inside its own area. Positions are
// set anew in each frame, so there is nothing worth saving in ImGui's settings file.
constexpr ImGuiWindowFlags kSurfaceFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

}  // namespace

// --- The catalogue ----------------------------------------------------------------------------

const char* dialog_id(Dialog dialog) {
    // These strings serve as ImGui window ids and also name the backdrops, so they must differ
    // from each other and stay the same from frame to frame.
    switch (dialog) {
        case Dialog::SignIn:
            return "wg_auth";
        case Dialog::PlayerDetail:
            return "player_detail";
        case Dialog::Chat:
            return "ingame_chat";
        case Dialog::Help:
            return "help_modal";
        case Dialog::Settings:
            return "settings_modal";
    }
    return "";
}

const char* dialog_title(Dialog dialog) {
    switch (dialog) {
        case Dialog::SignIn:
            return "Wargaming account";
        case Dialog::Chat:
            return "In-game chat";
        case Dialog::Help:
            return "Help";
        case Dialog::Settings:
            return "Settings";
        // The title of this dialog depends on the player and comes from player_detail_inputs.
        case Dialog::PlayerDetail:
            break;
    }
    return "";
}

float dialog_width(Dialog dialog) {
    switch (dialog) {
        case Dialog::SignIn:
            return 340;
        case Dialog::PlayerDetail:
            // draw_modal_dialogs takes the width from player_detail_inputs instead, which has a
            // separate one for enemies.
            return kDetailWidth;
        case Dialog::Chat:
            return 520;
        case Dialog::Help:
            return 366;
        case Dialog::Settings:
            return 430;
    }
    return 0;
}

FrameStyle dialog_frame_style() {
    return FrameStyle{kSurfaceFill, kSurfaceStroke, 1, 13, Margins{22, 22, 18, 18}, kDialogShadow};
}

FrameStyle update_popup_frame_style() {
    // Undoing the premultiplication, 158 × 255 / 179 gives a red of 225 at 70 % opacity. The share
    // prompt's border works out to nearly the same red at 55 %.
    return FrameStyle{kSurfaceFill, premultiplied(158, 43, 54, 179), 1.5f, 14, Margins::all(22),
                      kSmallShadow};
}

FrameStyle share_prompt_frame_style() {
    return FrameStyle{kSurfaceFill, premultiplied(124, 34, 42, 140), 1,
                      13,           Margins::symmetric(16, 12),      kSmallShadow};
}

FrameStyle search_overlay_frame_style() {
    return FrameStyle{kSurfaceFill, kSurfaceStroke, 1, 13, Margins::symmetric(12, 9), kSmallShadow};
}

bool dialog_open(const AppState& state, Dialog dialog) {
    switch (dialog) {
        case Dialog::SignIn:
            return state.dialogs.auth_open;
        case Dialog::PlayerDetail:
            return state.dialogs.player_detail.has_value();
        case Dialog::Chat:
            return state.dialogs.chat_open;
        case Dialog::Help:
            return state.dialogs.help_open;
        case Dialog::Settings:
            return state.dialogs.settings_open;
    }
    return false;
}

bool any_dialog_open(const AppState& state) {
    // Walks kDialogs, so a dialog left out of that list would not count here, nor would it hold
    // back close_dialog.
    return std::any_of(kDialogs.begin(), kDialogs.end(),
                       [&state](Dialog dialog) { return dialog_open(state, dialog); });
}

bool update_popup_open(const AppState& state) {
    // A set update_install keeps the popup open even after it was dismissed. Without an available
    // update neither flag can open it.
    return state.update.available_update.has_value() &&
           (state.update.update_install.has_value() || !state.dialogs.update_dismissed);
}

// --- Closing and keys -------------------------------------------------------------------------

bool close_dialog(AppState& state, Dialog dialog, const AppCommands& commands) {
    // Refuses while a dialog with a higher enum value is open, so one Escape closes just the
    // topmost. With two open, draw_modal_dialogs lets the lower one ask first, which is refused,
    // and then the upper one, which closes. This works only if the enum values rise in the order
    // the dialogs are drawn there.
    for (Dialog above : kDialogs)
        if (above > dialog && dialog_open(state, above)) return false;
    switch (dialog) {
        // Sign-in leaves more behind than its open flag: the error, the connection diagnosis and
        // the pending mark are cleared as well, so that the next opening does not show them.
        case Dialog::SignIn:
            state.dialogs.auth_open = false;
            state.sign_in.login_error.clear();
            commands.settings.reset_conn_diag_status();
            state.sign_in.login_pending = false;
            break;
        case Dialog::PlayerDetail:
            state.dialogs.player_detail.reset();
            break;
        case Dialog::Chat:
            state.dialogs.chat_open = false;
            break;
        case Dialog::Help:
            state.dialogs.help_open = false;
            break;
        case Dialog::Settings:
            state.dialogs.settings_open = false;
            state.dialogs.folder_rejected = false;
            break;
    }
    return true;
}

// Looks at the event without consuming it, so each dialog drawn in the frame sees the same Escape;
// close_dialog decides which one may act on it.
bool escape_pressed(const FrameInput& input) {
    return std::any_of(input.keys.begin(), input.keys.end(), [](const KeyEvent& event) {
        return event.key == Key::Escape && !event.consumed;
    });
}

// F1 is handled ahead of the text-input test and so works while the user types, whereas digits are
// then left to the text field. What is used here is marked consumed, and events that arrive
// consumed are skipped.
void handle_global_keys(AppState& state, FrameInput& input) {
    bool help_toggled = false;
    std::optional<int> highest_digit;
    for (KeyEvent& event : input.keys) {
        if (event.consumed) continue;
        if (event.key == Key::F1) {
            // Several F1 events in one frame still toggle only once.
            if (!help_toggled) state.dialogs.help_open = !state.dialogs.help_open;
            help_toggled = true;
            event.consumed = true;
            continue;
        }
        if (input.wants_text_input) continue;
        // Relies on the digit keys being consecutive in Key: Digit4 gives 3. Keys that fall
        // outside 0 to 6 stay unconsumed.
        const int digit = static_cast<int>(event.key) - static_cast<int>(Key::Digit1);
        if (digit >= 0 && digit < 7) {
            // Digit2 and Digit5 in one frame give 4, whichever came first.
            highest_digit = std::max(highest_digit.value_or(digit), digit);
            event.consumed = true;
        }
    }
    // The AppView values have to follow the number keys, from 0 for Digit1 to 6 for Digit7.
    if (highest_digit) state.nav.view = static_cast<AppView>(*highest_digit);
}

// --- Player detail and chat inputs ------------------------------------------------------------

namespace {

// The real name of the row's player in the battle status, found by its account or arena id.
std::string real_name_in_status(const PlayerRow& row, const BattleStatus& status) {
    // An id of 0 or less matches nothing; otherwise two players who both carry 0 would pass for
    // the same one.
    const auto same_id = [](std::int64_t a, std::int64_t b) { return a > 0 && a == b; };
    for (const std::vector<PlayerRow>* side : {&status.allies, &status.enemies})
        for (const PlayerRow& player : *side) {
            if (!same_id(row.account_id, player.account_id) &&
                !same_id(row.arena_id, player.arena_id))
                continue;
            // A match with an empty name does not end the search. If no match has a name, the
            // row's own name is returned, masked or not.
            if (!player.name.empty()) return player.name;
        }
    return row.name;
}

}  // namespace

std::optional<PlayerDetailInputs> player_detail_inputs(const AppState& state,
                                                       float viewport_height) {
    if (!state.dialogs.player_detail) return std::nullopt;

    PlayerDetailInputs inputs;
    // A copy, so the inputs do not depend on player_detail, which closing the dialog resets.
    inputs.row = state.dialogs.player_detail->player;
    const PlayerRow& row = inputs.row;
    inputs.class_colour = class_color(row.ship_class);
    if (const auto& ship_builds = state.live.ship_builds.record) {
        inputs.meta_build = ship_builds->build_of(row.ship_id);
        inputs.meta_loading = ship_builds->loading;
    }
    // Builds that did not decode show as builds not ready yet.
    static const ReplayBuilds kUnreadBuilds;
    const AnswerSlot<ReplayBuilds>& recorded = state.report.replay_builds;
    // Without an answer battle_builds keeps its default. A decoded answer makes it point into the
    // state, and one that did not decode makes it point at the shared empty value, which is static
    // because the pointer is used after this function returns.
    if (recorded.answer)
        inputs.battle_builds = recorded.record ? &*recorded.record : &kUnreadBuilds;

    // In streamer mode another player's detail keeps the row's masked name and shows no clan
    // tag; the real name from the battle status only serves to match the recorded builds.
    const bool masked = state.prefs.streamer_mode && !row.is_self;
    inputs.shown_name = row.name;
    if (masked) {
        inputs.build_match_name = real_name_in_status(row, state.live.status.status);
        inputs.title = row.name;
    } else {
        inputs.build_match_name = row.name;
        inputs.title = row.clan_tag.empty() ? row.name : "[" + row.clan_tag + "] " + row.name;
    }

    const bool enemy = row.relation == 2;
    inputs.width = enemy ? kEnemyDetailWidth : kDetailWidth;
    inputs.show_build_column = !enemy;
    // A 900-high viewport gives 680; a low one is held at kDetailMinInnerHeight.
    inputs.inner_height = std::max(viewport_height - kDetailHeightInset, kDetailMinInnerHeight);
    inputs.hide_profile_button = masked;
    return inputs;
}

StreamerMask chat_battle_mask(const AppState& state) {
    const bool enabled = state.prefs.streamer_mode;
    const auto& report = state.report.battle_intel.record;
    // Without a battle report there are no players to list, but the enabled flag is still passed
    // on.
    if (!enabled || !report) return build_streamer_mask(enabled, {}, {});
    const auto players = [](const std::vector<ResultRow>& rows) {
        std::vector<PlayerRow> out;
        out.reserve(rows.size());
        for (const ResultRow& row : rows)
            out.push_back(row.player);
        return out;
    };
    return build_streamer_mask(true, players(report->allies), players(report->enemies));
}

// --- Update popup -----------------------------------------------------------------------------

std::optional<UpdateState> poll_update_install(AppState& state) {
    if (!state.update.update_install || !*state.update.update_install) return std::nullopt;
    // Works on a local copy, so dropping the install below does not take the status away. A
    // failure hands its text to update_error and drops the install, so it is reported once and
    // update_popup_open goes back to the dismissed flag.
    std::optional<UpdateState> status = (*state.update.update_install)->copy();
    if (!status) return std::nullopt;
    if (const auto* failed = std::get_if<UpdateFailed>(&*status)) {
        state.update.update_error = failed->text;
        state.update.update_install.reset();
        return std::nullopt;
    }
    return status;
}

// --- Surfaces and bodies ----------------------------------------------------------------------

Rect snapped_viewport() {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    return Rect{ImVec2(round_to_32nds(viewport.Pos.x), round_to_32nds(viewport.Pos.y)),
                ImVec2(round_to_32nds(viewport.Pos.x + viewport.Size.x),
                       round_to_32nds(viewport.Pos.y + viewport.Size.y))};
}

// The caller must call end_floating_surface whatever this returns. The anchor is the screen point
// on which the pivot lands: (0.5, 0.5) centres the surface there, and (0.5, 1) stands it on top of
// that point.
bool begin_floating_surface(const char* id, const FrameStyle& style, ImVec2 anchor, ImVec2 pivot,
                            std::optional<float> content_width) {
    ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
    ImGuiWindowFlags flags = kSurfaceFlags;
    if (content_width)
        // A fixed width; the height follows the content.
        ImGui::SetNextWindowSize(
            ImVec2(*content_width + style.margins.left + style.margins.right, 0));
    else
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
    // Begin reads these values, so they are pushed before it and popped right after, before the
    // content could inherit them. ImGui uses one padding for left and right and one for top and
    // bottom, so opposite margins need to be equal.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.margins.left, style.margins.top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.radius);
    const bool open = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Done on each call, so surfaces stack in the order they are begun within the frame, the last
    // one on top.
    ImGui::BringWindowToDisplayFront(window);
    // The frame goes under the content; its shadow reaches past the window's own rectangle.
    ImDrawList* list = window->DrawList;
    list->PushClipRectFullScreen();
    paint_frame_background(Painter(list), Rect::from_size(window->Pos, window->Size), style);
    list->PopClipRect();
    return open;
}

void end_floating_surface() {
    ImGui::End();
}

bool modal_body_layout(DialogFrame& frame, const std::function<void()>& content,
                       ImVec2 min_content) {
    const float width =
        std::max(0.0f, std::min(frame.width, frame.viewport.width() - kBodyWidthInset));
    const RichText title = strong_text(frame.title, kModalTitleSize);
    const ImVec2 title_size = text_size(title.text, title.style);
    const float row_height = std::max(title_size.y, kCloseButtonSize);
    const ImVec2 start = ImGui::GetCursorScreenPos();

    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (row_height - title_size.y) * 0.5f));
    label(title);
    ImGui::SetCursorScreenPos(ImVec2(start.x + width - kCloseButtonSize,
                                     start.y + (row_height - kCloseButtonSize) * 0.5f));
    // The flag is only ever set here, so a close already asked for by the backdrop is kept.
    if (close_button()) frame.close = true;
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + row_height));
    // Moving the cursor does not enlarge an auto-sized window, so an item of full width and no
    // height claims the header row.
    ImGui::Dummy(ImVec2(width, 0));
    vertical_space(kHeaderGap);

    // The scroll area is as tall as its content, up to its limit.
    const float max_height = std::max(0.0f, frame.viewport.height() - kBodyHeightInset);
    return fitted_scroll_area("##body", width, max_height, min_content, content);
}

void draw_update_popup(AppState& state, const ModalBodies& bodies) {
    // Polled before the early return, so a failure is recorded even when the popup is not drawn,
    // and before update_popup_open, whose answer depends on the install.
    const std::optional<UpdateState> status = poll_update_install(state);
    if (!update_popup_open(state) || !bodies.update_popup) return;
    const Rect viewport = snapped_viewport();
    if (begin_floating_surface("update_popup", update_popup_frame_style(), viewport.centre(),
                               ImVec2(0.5f, 0.5f), kUpdatePopupWidth))
        bodies.update_popup(state.dialogs, state.update, status);
    end_floating_surface();
}

void draw_share_prompt(AppState& state, const ModalBodies& bodies) {
    if (!state.dialogs.share_prompt_open || !bodies.share_prompt) {
        // Cleared whenever the prompt is not drawn, so that the Battle tab does not keep room for
        // it.
        state.dialogs.share_prompt_top.reset();
        return;
    }
    const Rect viewport = snapped_viewport();
    const ImVec2 anchor(viewport.centre().x, viewport.bottom() - kSharePromptBottomGap);
    if (begin_floating_surface("share_prompt", share_prompt_frame_style(), anchor,
                               ImVec2(0.5f, 1.0f), kSharePromptWidth)) {
        // The Battle tab keeps its roster above this edge in the next frame.
        state.dialogs.share_prompt_top = ImGui::GetWindowPos().y;
        bodies.share_prompt(state.dialogs, state.prefs);
    }
    end_floating_surface();
}

// --- The dialogs ------------------------------------------------------------------------------

namespace {

// The darkened layer under a dialog; true when it was clicked.
bool draw_backdrop(const char* dialog, const Rect& viewport) {
    const std::string id = std::string("backdrop/") + dialog;
    ImGui::SetNextWindowPos(viewport.min);
    ImGui::SetNextWindowSize(viewport.size());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin(("##" + id).c_str(), nullptr, kSurfaceFlags);
    ImGui::PopStyleVar(3);
    // Raised before the dialog's own surface begins, so it covers any lower dialog but stays under
    // its own.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    Painter::window().rect_filled(viewport, kBackdropFill);
    // IsMouseClicked is true for a click anywhere, so the hover test is what keeps a click inside
    // the dialog from counting as one on the backdrop.
    const bool clicked = interact(viewport, id, false).hovered && ImGui::IsMouseClicked(0);
    ImGui::End();
    return clicked;
}

void draw_dialog(AppState& state, const AppCommands& commands, const FrameInput& input,
                 Dialog dialog, float width, std::string title,
                 const std::function<void(DialogFrame&)>& body) {
    DialogFrame frame{width, snapped_viewport(), std::move(title), false};
    if (draw_backdrop(dialog_id(dialog), frame.viewport)) frame.close = true;
    if (begin_floating_surface(dialog_id(dialog), dialog_frame_style(), frame.viewport.centre(),
                               ImVec2(0.5f, 0.5f))) {
        // Without a body the title and the close button still appear, so the dialog can be closed.
        if (body)
            body(frame);
        else
            modal_body_layout(frame, [] {});
    }
    end_floating_surface();
    if (!frame.close && escape_pressed(input)) frame.close = true;
    // Closing waits until the surface has ended, so the state a body reads is not reset while it
    // draws. The result is ignored because a refused close simply leaves the dialog open.
    if (frame.close) close_dialog(state, dialog, commands);
}

}  // namespace

void draw_modal_dialogs(MainApp& app, const AppCommands& commands, const FrameInput& input,
                        const ModalBodies& bodies) {
    // Dialogs are drawn from bottom to top, as close_dialog expects, and each condition is read
    // when its turn comes. A body that opens a dialog further down therefore shows it in the same
    // frame, and one further up in the next.
    AppState& state = app.state;
    using Body = std::function<void(DialogFrame&)>;

    if (state.dialogs.auth_open) {
        Body body;
        // The body is set only when there is something to call: an empty one makes draw_dialog
        // fall back to the bare layout, while a closure around an empty std::function would throw.
        // The other dialogs do the same.
        if (bodies.sign_in)
            body = [&](DialogFrame& frame) { bodies.sign_in(state.sign_in, frame); };
        draw_dialog(state, commands, input, Dialog::SignIn, dialog_width(Dialog::SignIn),
                    dialog_title(Dialog::SignIn), body);
    }

    // The inputs live until the end of this if statement, so the closure's reference to them holds
    // while the dialog is drawn.
    if (const auto inputs = player_detail_inputs(state, snapped_viewport().height())) {
        Body body;
        if (bodies.player_detail)
            body = [&](DialogFrame& frame) { bodies.player_detail(state.dialogs, frame, *inputs); };
        draw_dialog(state, commands, input, Dialog::PlayerDetail, inputs->width, inputs->title,
                    body);
    }

    if (state.dialogs.chat_open) {
        const StreamerMask mask = chat_battle_mask(state);
        Body body;
        if (bodies.chat) body = [&](DialogFrame& frame) { bodies.chat(state.report, frame, mask); };
        draw_dialog(state, commands, input, Dialog::Chat, dialog_width(Dialog::Chat),
                    dialog_title(Dialog::Chat), body);
    }

    if (state.dialogs.help_open) {
        Body body;
        if (bodies.help)
            body = [&](DialogFrame& frame) { bodies.help(state.prefs, app.version, frame); };
        draw_dialog(state, commands, input, Dialog::Help, dialog_width(Dialog::Help),
                    dialog_title(Dialog::Help), body);
    }
    if (state.dialogs.settings_open) {
        Body body;
        if (bodies.settings) body = [&](DialogFrame& frame) { bodies.settings(state, frame); };
        draw_dialog(state, commands, input, Dialog::Settings, dialog_width(Dialog::Settings),
                    dialog_title(Dialog::Settings), body);
    }
}

}  // namespace tidebell::ui
