#include "ui/dialogs/sign_in_card.hpp"

#include <imgui.h>

#include "core/text_util.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/status/selftest_status.hpp"
#include "ui/view_settings.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

using namespace palette;

namespace {

constexpr Colour kErrorText = rgb(0xe06b63);

void refresh_status(SignInState& sign_in, const AppCommands& commands) {
    store_sign_in_status(sign_in.auth_status, commands.settings.get_wg_auth_status());
}

// The answer of a sign-in step; one that cannot be read is a failed step with the reader's text.
LoginAnswer login_answer_of(const nlohmann::json& answer) {
    JsonRead<LoginAnswer> read = decode_login_answer(answer);
    if (read.value) return std::move(*read.value);
    return LoginAnswer{false, false, std::move(read.error)};
}

TextStyle style(float size, Colour colour, FontFamily family = FontFamily::Proportional) {
    return TextStyle{family, size, colour};
}

void region_picker(SignInState& sign_in) {
    const TextStyle caption = style(12, kMutedText);
    const ImVec2 caption_size = ui::text_size("Region", caption);
    const float combo_width = 120;
    Row row(8, std::max(caption_size.y, ImGui::GetFrameHeight()));
    row.place(caption_size);
    label("Region", caption);
    row.place(ImVec2(combo_width, ImGui::GetFrameHeight()));
    const std::string face = ascii_upper(sign_in.region);
    ImGui::SetNextItemWidth(combo_width);
    if (ImGui::BeginCombo("##sign-in-region", face.c_str())) {
        for (const RegionChoice& choice : region_choice_items()) {
            const bool selected = sign_in.region == choice.region;
            if (ImGui::Selectable(choice.label, selected)) sign_in.region = choice.region;
            record_widget(choice.label, Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        }
        ImGui::EndCombo();
    }
    record_widget("region", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    row.finish();
}

void spinner_row(float size, Colour colour, std::string_view text, float text_size,
                 WindowRequests& window) {
    const TextStyle text_style = style(text_size, kMutedText);
    const ImVec2 text_extent = ui::text_size(text, text_style);
    Row row(8, std::max(size, text_extent.y));
    row.place(ImVec2(size, size));
    spinner(size, colour, window);
    row.place(text_extent);
    label(text, text_style);
    row.finish();
}

void connection_test(SignInState& sign_in, const AppCommands& commands, WindowRequests& window) {
    const SelftestStatus diag = selftest_status_or_error(commands.settings.conn_diag_status());
    if (diag.running) {
        spinner_row(14, kMutedText, "Testing connection\u2026", 11, window);
        window.request_repaint();
    } else {
        // The toolkit's own button look, its text in the card's small muted style.
        const std::string_view text = "Test connection";
        const TextStyle text_style = style(11, kMutedText);
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImVec2 extent = ui::text_size(text, text_style);
        const bool clicked = ImGui::Button(
            "##test-connection", ImVec2(extent.x + 2 * padding.x, extent.y + 2 * padding.y));
        const Rect rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        Painter::window().text(rect.centre(), text, text_style, ImVec2(0.5f, 0.5f));
        record_widget(text, rect);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("Check whether this PC can reach Wargaming (login + stats)");
        }
        if (clicked) {
            commands.settings.start_conn_diag(sign_in.region);
            window.request_repaint();
        }
    }
    if (diag.done && !diag.message.empty()) {
        vertical_space(6);
        wrapped_label(diag.message, style(10.5f, kBodyText, FontFamily::Monospace), 0);
    }
}

}  // namespace

std::string sign_in_error_line(const SignInStatus& status, const std::string& login_error) {
    return status.login_error.empty() ? login_error : status.login_error;
}

void poll_sign_in(SignInState& sign_in, const AppCommands& commands, double now) {
    if (!sign_in.login_pending || now - sign_in.login_polled_at < kSignInPollSecs) return;
    sign_in.login_polled_at = now;
    nlohmann::json reply = commands.settings.finish_wg_login();
    const LoginAnswer answer = login_answer_of(reply);
    if (answer.pending) {
        // The waiting answer carries the run's status: its progress text is the link to open by
        // hand when the browser could not be opened, shown while the run still waits for it.
        store_sign_in_status(sign_in.auth_status, std::move(reply));
        return;
    }
    sign_in.login_pending = false;
    if (!answer.error.empty()) sign_in.login_error = answer.error;
    refresh_status(sign_in, commands);
}

void start_sign_in(SignInState& sign_in, const AppCommands& commands) {
    const LoginAnswer answer = login_answer_of(commands.settings.start_wg_login(sign_in.region));
    if (answer.ok) {
        sign_in.login_pending = true;
        sign_in.login_error.clear();
    } else {
        sign_in.login_error = answer.error;
    }
    refresh_status(sign_in, commands);
}

void sign_out(SignInState& sign_in, const AppCommands& commands) {
    store_sign_in_status(sign_in.auth_status, commands.settings.logout_wg());
    sign_in.login_pending = false;
}

void sign_in_card(SignInState& sign_in, const AppCommands& commands, double now,
                  WindowRequests& window) {
    const SignInStatus status = sign_in.auth_status.status;  // as at the frame's start
    if (status.signed_in) {
        label("Signed in as " + status.display, style(15, kBrightText, FontFamily::Semibold));
        if (!status.region.empty())
            label("Region \u00b7 " + ascii_upper(status.region), style(12, kMutedText));
        vertical_space(12);
        if (secondary_button("Sign out").clicked) sign_out(sign_in, commands);
        vertical_space(4);
        return;
    }

    label("Unlock clan and personal analytics.", style(12.5f, kBodyText));
    vertical_space(10);
    region_picker(sign_in);
    vertical_space(10);
    if (sign_in.login_pending) {
        spinner_row(16, kAccent, "Waiting for browser sign-in\u2026", 12, window);
        poll_sign_in(sign_in, commands, now);
    } else if (primary_button("Sign in with Wargaming").clicked) {
        start_sign_in(sign_in, commands);
    }
    const std::string error = sign_in_error_line(status, sign_in.login_error);
    if (!error.empty()) {
        vertical_space(6);
        wrapped_label(error, style(11, kErrorText), 0);
        if (sign_in.login_pending) {
            // The start address, when the browser could not be opened: selectable for copying.
            const auto line = error.rfind('\n');
            if (line != std::string::npos && error.find("://", line) != std::string::npos) {
                std::string address = error.substr(line + 1);
                ImGui::SetNextItemWidth(-1);
                ImGui::InputText("##sign-in-link", address.data(), address.size() + 1,
                                 ImGuiInputTextFlags_ReadOnly);
                record_widget("sign-in-link",
                              Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
            }
        }
    }
    vertical_space(8);
    connection_test(sign_in, commands, window);
    vertical_space(4);
}

void sign_in_body(SignInState& sign_in, DialogFrame& frame, const AppCommands& commands,
                  WindowRequests& window) {
    const double now = ImGui::GetTime();
    if (modal_body_layout(frame, [&] { sign_in_card(sign_in, commands, now, window); })) {
        window.request_repaint();
    }
}

}  // namespace tidebell::ui
