#include "ui/dialogs/share_prompt.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

std::string share_prompt_explanation(std::string_view site_host) {
    return "Contributes ship builds and anonymous matchmaking samples to " +
           std::string(site_host) + ". You can change this any time in Settings.";
}

void enable_sharing(Dialogs& dialogs, SettingsMirror& prefs, const AppCommands& commands) {
    const bool saved = commands.settings.answer_share_prompt(true);
    if (saved) prefs.share_battle_data = true;
    dialogs.share_prompt_open = false;
    if (saved)
        commands.shell.push_toast(ToastKind::Success, std::string(kShareThanksToast),
                                  kToastLifetime, std::nullopt);
    else
        commands.shell.push_toast(ToastKind::Failure, std::string(kShareSaveFailedToast),
                                  kToastLifetime, std::nullopt);
}

void decline_sharing(Dialogs& dialogs, const SettingsCommands& commands) {
    commands.set_share_prompt_done();
    dialogs.share_prompt_open = false;
}

void share_prompt_body(Dialogs& dialogs, SettingsMirror& prefs, const AppCommands& commands) {
    const float width = std::min(kSharePromptBodyWidth, ImGui::GetContentRegionAvail().x);
    wrapped_label(kSharePromptQuestion,
                  TextStyle{FontFamily::Semibold, 13.0f, palette::kBrightText}, width);
    vertical_space(4.0f);
    wrapped_label(share_prompt_explanation(commands.shell.stats_site_host),
                  TextStyle{FontFamily::Proportional, 11.0f, palette::kMutedText}, width);
    vertical_space(10.0f);
    const FilledButtonLook enable{
        {FontFamily::Semibold, 12.5f, palette::kTextOnAccent}, palette::kAccent, 10.0f, {96, 30}};
    const float row_top = ImGui::GetCursorPosY();
    const Response enable_button = filled_button("Enable", enable);
    if (enable_button.clicked) enable_sharing(dialogs, prefs, commands);
    ImGui::SameLine();
    // Both buttons share one centre line.
    ImGui::SetCursorPosY(
        row_top + (enable_button.rect.height() - secondary_button_size("No thanks").y) * 0.5f);
    if (secondary_button("No thanks").clicked) decline_sharing(dialogs, commands.settings);
}

}  // namespace tidebell::ui
