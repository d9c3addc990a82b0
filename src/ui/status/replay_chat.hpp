// The in-game chat of one finished battle as the window holds it: the answer of
// `request_replay_chat` decoded once per change into a typed record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// One chat message. Relation: −1 the replay owner, 1 an enemy, anything else an ally.
struct ChatMessage {
    std::int64_t relation = 0;
    std::string name;
    std::string clan_tag;
    std::string text;
    bool is_all = false;  // all-chat rather than team chat
};

struct ReplayChat {
    bool ready = false;
    std::string error;                  // why the chat could not be read, when it could not
    std::vector<ChatMessage> messages;  // every element of "chat", objects or not
};

// {"ready", "chat", "error"} or the loading answer; null reads as not ready. The envelope is read
// strictly ("ready: invalid type: ..."). The "chat" list is the statistics service's own and is
// read leniently: a list that is not one holds no message, an element that is not an object is
// a message of defaults, a member of another type its default ("relation" only as an integer).
JsonRead<ReplayChat> decode_replay_chat(const nlohmann::json& answer);

// The answer last decoded and its record; `cached_replay_chat` decodes only when the answer
// differs from the one held. An answer that does not decode counts as not ready (the chat window
// keeps waiting, as for no answer) and leaves its error text in `decode_error`.
struct ReplayChatCache {
    nlohmann::json answer;
    ReplayChat chat;
    std::string decode_error;
    bool decoded = false;
};
const ReplayChat& cached_replay_chat(ReplayChatCache& cache, const nlohmann::json& answer);

}  // namespace tidebell::ui
