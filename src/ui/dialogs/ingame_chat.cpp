/*
 * Turns the chat of one battle into display lines and draws them in a modal window with Dear
 * ImGui. On each call chat_window_body builds a fresh model from the chat file's name, the decoded
 * chat and the streamer mask; chat_view then draws either a notice, a spinner or the scrolled
 * lines, according to the model's state. Choices of text, colour and masking are made while the
 * model is built, so the drawing code needs no mask. chat_streamer_mask is a separate step: the
 * body uses the mask it is given, so senders who appear only in the chat need their aliases added
 * beforehand.
 */
#include "ui/dialogs/ingame_chat.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>

#include "ui/chrome/modals.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

// Only these two relations are told apart; any other value is treated as an ally's.
constexpr std::int64_t kOwnRelation = -1;
constexpr std::int64_t kEnemyRelation = 1;

constexpr Colour kAllChatLabel = rgb(0xb4c0cc);
constexpr Colour kTeamChatLabel = rgb(0x52bf9f);

constexpr const char* kNoReplay = "No replay selected.";
constexpr const char* kParsing = "Parsing chat from the replay…";
constexpr const char* kNoMessages = "No chat messages in this battle.";

constexpr float kListMaxHeight = 440.0f;
constexpr float kListMinSize = 64.0f;
constexpr float kRowSpacing = 4.0f;
constexpr float kLineGap = 2.0f;
constexpr float kSpinnerSize = 16.0f;
constexpr float kSpinnerGap = 6.0f;

constexpr TextStyle kNoticeStyle{FontFamily::Proportional, 12.0f, palette::kMutedText};
constexpr TextStyle kLabelStyle{FontFamily::Semibold, 12.5f, kTeamChatLabel};
constexpr TextStyle kChatMessageStyle{FontFamily::Proportional, 12.5f, palette::kBrightText};

}  // namespace

// The mask is taken by value, so the aliases are added to a copy and the caller's battle mask
// stays as it was.
StreamerMask chat_streamer_mask(StreamerMask battle_mask, const ReplayChat& chat) {
    if (!battle_mask.enabled) return battle_mask;
    std::vector<std::string> allies;
    std::vector<std::string> enemies;
    for (const ChatMessage& message : chat.messages) {
        // The owner is left out because chat_line_model shows that name unmasked; an alias for it
        // would go unused.
        if (message.relation == kOwnRelation || message.name.empty()) continue;
        (message.relation == kEnemyRelation ? enemies : allies).push_back(message.name);
    }
    // Allies go first, so their numbering does not depend on which enemies wrote something.
    assign_streamer_aliases(battle_mask, StreamerSide::Allies, allies);
    assign_streamer_aliases(battle_mask, StreamerSide::Enemies, enemies);
    return battle_mask;
}

ChatLine chat_line_model(const ChatMessage& message, const StreamerMask& mask) {
    const bool own = message.relation == kOwnRelation;
    const std::string name = own ? message.name : streamer_alias(mask, message.name);
    // With the mask on, another player's clan tag is dropped, since it would hint at who is behind
    // the alias. The owner keeps both name and tag.
    const std::string tag = mask.enabled && !own ? std::string() : message.clan_tag;
    ChatLine line;
    line.all_tag = message.is_all;
    line.label = tag.empty() ? name + ":" : "[" + tag + "] " + name + ":";
    // The enemy test comes first, so an enemy's line in all-chat has the enemy colour and not the
    // all-chat one. The owner's lines are coloured by channel, like an ally's.
    line.colour = message.relation == kEnemyRelation ? palette::kEnemy
                  : message.is_all                   ? kAllChatLabel
                                                     : kTeamChatLabel;
    // Runs on the owner's messages too, because their text can mention other players.
    line.text = streamer_mask_text(mask, message.text);
    return line;
}

ChatViewModel chat_view_model(std::string_view chat_file, const ReplayChat& chat,
                              const StreamerMask& mask) {
    ChatViewModel model;
    // The order of the tests matters: without a file nothing is loading, so that case must come
    // before the ready test, and messages count only once the chat is ready.
    if (chat_file.empty()) {
        model.state = ChatViewState::NoReplay;
        model.notice = kNoReplay;
    } else if (!chat.ready) {
        model.state = ChatViewState::Loading;
        model.notice = kParsing;
    } else if (!chat.messages.empty()) {
        model.state = ChatViewState::Messages;
        model.lines.reserve(chat.messages.size());
        for (const ChatMessage& message : chat.messages)
            model.lines.push_back(chat_line_model(message, mask));
    } else {
        // A failed read says why; an error beside messages is not shown.
        model.state = ChatViewState::NoMessages;
        model.notice = chat.error.empty() ? kNoMessages : chat.error;
    }
    return model;
}

void chat_line_row(const ChatLine& line) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float line_height = text_size("", kLabelStyle).y;
    float x = start.x;
    // The row's bottom starts at one line and grows with the chip and the wrapped text, so the
    // tallest part sets the height.
    float bottom = start.y + line_height;
    float text_top = start.y;
    if (line.all_tag) {
        const Response chip = tinted_chip("ALL", palette::kMutedText);
        x = chip.rect.right() + kRowSpacing;
        bottom = std::max(bottom, chip.rect.bottom());
        // Texts share the chip's middle.
        text_top = start.y + std::max(0.0f, (chip.rect.height() - line_height) * 0.5f);
    }
    TextStyle label_style = kLabelStyle;
    label_style.colour = line.colour;
    ImGui::SetCursorScreenPos(ImVec2(x, text_top));
    const Rect label_box = label(line.label, label_style);
    ImGui::SetCursorScreenPos(ImVec2(label_box.right() + kRowSpacing, text_top));
    const Rect text_box = wrapped_label(line.text, kChatMessageStyle, 0.0f);
    bottom = std::max(bottom, text_box.bottom());
    // The parts were placed by hand, so the cursor returns to the start and a single item covers
    // the whole row. The layout then counts one row, and the next begins under its tallest part.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(text_box.right() - start.x, bottom - start.y));
}

void chat_view(const ChatViewModel& model, WindowRequests& window) {
    switch (model.state) {
        case ChatViewState::NoReplay:
        case ChatViewState::NoMessages:
            label(model.notice, kNoticeStyle);
            break;
        case ChatViewState::Loading: {
            const ImVec2 text = text_size(model.notice, kNoticeStyle);
            Row row(kSpinnerGap, std::max(kSpinnerSize, text.y));
            row.place(ImVec2(kSpinnerSize, kSpinnerSize));
            spinner(kSpinnerSize, palette::kAccent, window);
            row.place(text);
            label(model.notice, kNoticeStyle);
            row.finish();
            break;
        }
        case ChatViewState::Messages:
            if (fitted_scroll_area("##chat_lines", 0.0f, kListMaxHeight,
                                   ImVec2(kListMinSize, kListMinSize), [&] {
                                       for (std::size_t i = 0; i < model.lines.size(); ++i) {
                                           // A chip is named by its text, so several "ALL" chips
                                           // would share one ID; the line's index keeps them
                                           // apart.
                                           ImGui::PushID(static_cast<int>(i));
                                           chat_line_row(model.lines[i]);
                                           ImGui::PopID();
                                           vertical_space(kLineGap);
                                       }
                                   }))
                window.request_repaint();
            break;
    }
    vertical_space(kLineGap);
}

void chat_window_body(float width_limit, const Rect& screen, std::string_view title, bool& close,
                      const ReplayChat& chat, std::string_view chat_file, const StreamerMask& mask,
                      WindowRequests& window) {
    const ChatViewModel model = chat_view_model(chat_file, chat, mask);
    DialogFrame frame{width_limit, screen, std::string(title), close};
    if (modal_body_layout(frame, [&] { chat_view(model, window); })) window.request_repaint();
    // The frame holds its own copy of the flag, so a click on the close button reaches the caller
    // only through this line.
    close = frame.close;
}

}  // namespace tidebell::ui
