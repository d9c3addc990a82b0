/*
 * Decodes the chat answer with two degrees of strictness: a mistyped envelope member fails the
 * whole decode, while a bad list element falls back to defaults by itself. The cache function sits
 * on top and decodes again just when the answer differs from the one it holds, so asking
 * repeatedly with the same answer costs one comparison.
 */
#include "ui/status/replay_chat.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

// The member when it has the JSON type `is_type` accepts; its default otherwise.
template <class T>
T lenient_member(const json& element, const char* key, bool (json::*is_type)() const noexcept) {
    const auto it = element.find(key);
    // The type test must come before `get`, which throws on a mismatch; "clanTag": null thus gives
    // "".
    if (it == element.end() || !((*it).*is_type)()) return T{};
    return it->get<T>();
}

ChatMessage chat_message_of(const json& element) {
    ChatMessage message;
    if (!element.is_object()) return message;
    if (auto it = element.find("relation"); it != element.end())
        if (!strict_json::read_i64(*it, message.relation).empty()) message.relation = 0;
    message.name = lenient_member<std::string>(element, "name", &json::is_string);
    message.clan_tag = lenient_member<std::string>(element, "clanTag", &json::is_string);
    message.text = lenient_member<std::string>(element, "text", &json::is_string);
    message.is_all = lenient_member<bool>(element, "isAll", &json::is_boolean);
    return message;
}

}  // namespace

JsonRead<ReplayChat> decode_replay_chat(const json& answer) {
    ReplayChat chat;
    if (answer.is_null()) return {std::move(chat), {}};
    FieldReader read(answer, MissingMembers::Skip);
    bool loading = false;
    // Read for its type check alone: the value is dropped, but a non-boolean still fails the
    // decode.
    read.boolean("loading", loading);
    read.boolean("ready", chat.ready);
    read.text("error", chat.error);
    if (!read.ok()) return JsonRead<ReplayChat>::failure(read.error());
    const json* list = read.find("chat");
    if (list != nullptr && list->is_array()) {
        chat.messages.reserve(list->size());
        for (const json& element : *list)
            chat.messages.push_back(chat_message_of(element));
    }
    return {std::move(chat), {}};
}

const ReplayChat& cached_replay_chat(ReplayChatCache& cache, const json& answer) {
    // `decoded` is needed because a fresh cache already holds a null answer, which would compare
    // equal to a first null one.
    if (!cache.decoded || cache.answer != answer) {
        cache.answer = answer;
        JsonRead<ReplayChat> read = decode_replay_chat(answer);
        // A failed decode is stored as well, so the same unreadable answer is not decoded again.
        cache.chat = read.value ? std::move(*read.value) : ReplayChat{};
        cache.decode_error = std::move(read.error);
        cache.decoded = true;
    }
    return cache.chat;
}

}  // namespace tidebell::ui
