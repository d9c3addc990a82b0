// The in-game chat window's body: the chat of one finished battle as the statistics service read
// it out of the replay (decoded once per change by ui/status/replay_chat); a pure model
// picks the state (no replay, loading, messages, none) and each line's label, colour and masked
// texts; the draw functions only lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/paint.hpp"
#include "ui/status/replay_chat.hpp"
#include "ui/streamer.hpp"

namespace tidebell::ui {

class WindowRequests;

// The battle's mask extended with the chat's senders: allies numbered first, then enemies,
// each side sorted and de-duplicated. The owner's lines and blank names add nothing.
StreamerMask chat_streamer_mask(StreamerMask battle_mask, const ReplayChat& chat);

enum class ChatViewState : std::uint8_t { NoReplay, Loading, Messages, NoMessages };

// One message row as it is drawn.
struct ChatLine {
    bool all_tag = false;
    std::string label;  // "[TAG] name:" or "name:"
    Colour colour;
    std::string text;
};

struct ChatViewModel {
    ChatViewState state = ChatViewState::NoReplay;
    std::string notice;  // the muted text of every state but Messages
    std::vector<ChatLine> lines;
};

ChatLine chat_line_model(const ChatMessage& message, const StreamerMask& mask);
ChatViewModel chat_view_model(std::string_view chat_file, const ReplayChat& chat,
                              const StreamerMask& mask);

// One message: the "ALL" chip for all-chat, the sender label, the wrapped text.
void chat_line_row(const ChatLine& line);

// The scroll area's content for the model's state.
void chat_view(const ChatViewModel& model, WindowRequests& window);

// The whole body inside the current window: min(width_limit, screen width − 80) wide, the title
// row whose close button sets `close`, 10 points, then a scroll area at most screen height − 200
// high holding the chat.
void chat_window_body(float width_limit, const Rect& screen, std::string_view title, bool& close,
                      const ReplayChat& chat, std::string_view chat_file, const StreamerMask& mask,
                      WindowRequests& window);

}  // namespace tidebell::ui
