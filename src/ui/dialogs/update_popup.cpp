// Sections: decisions · drawing · the manual check.
#include "ui/dialogs/update_popup.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "app/update_check.hpp"
#include "core/crash_log.hpp"
#include "core/version.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kErrorRed = rgb(0xe06b63);
constexpr TextStyle kVersionStyle{FontFamily::Proportional, 13.5f, palette::kBodyText};
constexpr TextStyle kNotesStyle{FontFamily::Proportional, 12.5f, palette::kBodyText};
constexpr TextStyle kErrorStyle{FontFamily::Proportional, 11.5f, kErrorRed};
constexpr TextStyle kStatusStyle{FontFamily::Proportional, 12.5f, palette::kBodyText};
constexpr float kNotesMaxHeight = 190;

const FilledButtonLook kInstallButton{
    {FontFamily::Semibold, 14.0f, palette::kTextOnAccent}, palette::kAccent, 10.0f, {150, 36}};
const FilledButtonLook kInstallingButton{{FontFamily::Semibold, 14.0f, palette::kTextOnAccent},
                                         rgb(0x7c222a) * (140.0f / 255.0f),
                                         10.0f,
                                         {150, 36}};

}  // namespace

// --- Decisions --------------------------------------------------------------------------------

std::optional<double> download_share(const UpdateState& status) {
    const auto* downloading = std::get_if<UpdateDownloading>(&status);
    if (downloading == nullptr || !downloading->total || *downloading->total == 0)
        return std::nullopt;
    return std::min(1.0, static_cast<double>(downloading->downloaded) /
                             static_cast<double>(*downloading->total));
}

float progress_fill_width(float track_width, double share) {
    return std::max(kUpdateProgressHeight, track_width * static_cast<float>(std::min(share, 1.0)));
}

UpdatePopupModel update_popup_model(const UpdateManifest& offered, const std::string& update_error,
                                    bool installing, const std::optional<UpdateState>& status) {
    UpdatePopupModel model;
    model.version_line = "Version " + offered.version + " is ready to install.";
    model.notes = offered.notes;
    model.error = update_error;
    model.installing = installing;
    if (installing) {
        const UpdateState shown = status.value_or(UpdateChecking{});
        model.status_line = update_status_text(shown);
        model.download_share = download_share(shown);
    }
    return model;
}

void begin_update_install(SelfUpdateState& update, const StartSelfUpdate& start) {
    if (!update.available_update || !start) return;
    update.update_error.clear();
    // The installing thread keeps its own copy; the offer may change under the window.
    const UpdateManifest copy = *update.available_update;
    update.update_install = start(copy);
}

// --- Drawing ----------------------------------------------------------------------------------

void update_popup_body(Dialogs& dialogs, SelfUpdateState& update,
                       const std::optional<UpdateState>& status, const StartSelfUpdate& start,
                       WindowRequests& window) {
    if (!update.available_update) return;
    const UpdatePopupModel model = update_popup_model(*update.available_update, update.update_error,
                                                      update.update_install.has_value(), status);
    // The body is 380 wide; in a wider frame the button row and the bar reach its right edge.
    const float width = std::max(kUpdatePopupBodyWidth, ImGui::GetContentRegionAvail().x);
    const float left = ImGui::GetCursorPosX();

    const RichText title = strong_text("Update available", 21.0f);
    const ImVec2 title_box = text_size(title.text, title.style);
    Row header(8.0f, std::max(24.0f, title_box.y));
    header.place(ImVec2(24.0f, 24.0f));
    const Rect glyph = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(24.0f, 24.0f));
    ImGui::Dummy(glyph.size());
    paint_icon(Painter::window(), glyph, IconKind::Refresh, palette::kAccent, 2.04f);
    header.place(title_box);
    label(title);
    header.finish();

    vertical_space(8.0f);
    wrapped_label(model.version_line, kVersionStyle, width);

    if (!model.notes.empty()) {
        vertical_space(12.0f);
        if (fitted_scroll_area("##release_notes", width, kNotesMaxHeight, ImVec2(0.0f, 0.0f),
                               [&] { wrapped_label(model.notes, kNotesStyle, 0.0f); }))
            window.request_repaint();
    }
    if (!model.error.empty()) {
        vertical_space(10.0f);
        wrapped_label(model.error, kErrorStyle, width);
    }

    vertical_space(20.0f);
    if (model.installing) {
        filled_button("Updating…", kInstallingButton, false);
    } else {
        const float row_top = ImGui::GetCursorPosY();
        const Response install = filled_button("Update & restart", kInstallButton);
        if (install.clicked) begin_update_install(update, start);
        const ImVec2 later_size = secondary_button_size("Later");
        ImGui::SameLine(left + width - later_size.x, 0.0f);
        ImGui::SetCursorPosY(row_top + (install.rect.height() - later_size.y) * 0.5f);
        if (secondary_button("Later").clicked) dialogs.update_dismissed = true;
    }

    if (!model.installing) return;
    vertical_space(14.0f);
    const ImVec2 status_box = text_size(model.status_line, kStatusStyle);
    Row status_row(8.0f, std::max(14.0f, status_box.y));
    status_row.place(ImVec2(14.0f, 14.0f));
    spinner(14.0f, palette::kAccent, window);
    status_row.place(status_box);
    label(model.status_line, kStatusStyle);
    status_row.finish();
    if (model.download_share) {
        vertical_space(8.0f);
        const Rect track =
            Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(width, kUpdateProgressHeight));
        ImGui::Dummy(track.size());
        const Painter painter = Painter::window();
        constexpr float kRadius = kUpdateProgressHeight / 2;
        painter.rect_filled(track, palette::kControlFill, kRadius);
        painter.rect_filled(
            Rect::from_size(track.min, ImVec2(progress_fill_width(width, *model.download_share),
                                              kUpdateProgressHeight)),
            palette::kAccent, kRadius);
    }
    window.request_repaint_after(kUpdateProgressRepaintSecs);
}

void version_card(bool checking, const std::function<void()>& check, WindowRequests& window) {
    const TextStyle version_style{FontFamily::Proportional, 12.0f, palette::kBodyText};
    const std::string version = std::string("Tidebell Agent v") + kVersion;
    const ImVec2 version_box = text_size(version, version_style);
    if (checking) {
        const TextStyle checking_style{FontFamily::Proportional, 12.0f, palette::kMutedText};
        const ImVec2 checking_box = text_size("Checking…", checking_style);
        Row row(0.0f, std::max({version_box.y, checking_box.y, 13.0f}));
        row.place(version_box);
        label(version, version_style);
        row.place(ImVec2(6.0f, 0.0f));
        ImGui::Dummy(ImVec2(6.0f, 0.0f));
        row.place(ImVec2(13.0f, 13.0f));
        spinner(13.0f, palette::kAccent, window);
        row.place(ImVec2(4.0f, 0.0f));
        ImGui::Dummy(ImVec2(4.0f, 0.0f));
        row.place(checking_box);
        label("Checking…", checking_style);
        row.finish();
        window.request_repaint_after(kVersionCardRepaintSecs);
        return;
    }
    const ImVec2 button_box = secondary_button_size("Check for updates");
    Row row(6.0f, std::max(version_box.y, button_box.y));
    row.place(version_box);
    label(version, version_style);
    row.place(button_box);
    if (secondary_button("Check for updates").clicked && check) check();
    row.finish();
}

// --- The manual check -------------------------------------------------------------------------

bool update_check_running(const SelfUpdateState& update) {
    return update.update_check && *update.update_check && !(*update.update_check)->copy();
}

void start_update_check(SelfUpdateState& update, const UpdateCommands& commands) {
    UpdateCheckSlot cell = make_slot<UpdateCheckOutcome>();
    update.update_check = cell;
    const std::string error = commands.queue_manual_update_check(update.update_slot, cell);
    if (error.empty()) return;
    // Nothing will ever fill the cell, so it takes the failure now: the settings window then
    // shows why and offers the button again.
    log_error("background_worker", "submit failed: " + error);
    cell->put(UpdateCheckFailed{"submit failed: " + error});
}

}  // namespace tidebell::ui
