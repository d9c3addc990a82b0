// Strict member readers for the decoders of the window's answers, the two answers every command
// can give besides its record ("loading" and a failure that carries only an error text), and the
// slot that keeps an answer with its record, decoded once per change.
// A reader keeps the first error with the path it was found at ("divisions: [1]: battles: …"),
// so a renamed or retyped key fails the decode instead of showing a dash.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// Whether a reader counts a missing member as an error or leaves its value as it is.
enum class MissingMembers : std::uint8_t { Fail, Skip };

// Reads the members of one JSON object. Every read of a missing member (unless the reader skips
// them) or of a value of another type records an error; after the first error the reads change
// nothing.
class FieldReader {
  public:
    explicit FieldReader(const nlohmann::json& object,
                         MissingMembers missing = MissingMembers::Fail);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    void text(std::string_view key, std::string& out);
    void boolean(std::string_view key, bool& out);
    void integer(std::string_view key, std::int64_t& out);
    // A number; null reads as none.
    void number(std::string_view key, std::optional<double>& out);
    // An integer; null reads as none.
    void integer(std::string_view key, std::optional<std::int64_t>& out);
    // An object member read by `read`, which returns its error text.
    void object(std::string_view key,
                const std::function<std::string(const nlohmann::json&)>& read);
    // Each element of an array member read by `read`, which returns its error text.
    void each(std::string_view key, const std::function<std::string(const nlohmann::json&)>& read);
    // The member when present (any type), else null.
    const nlohmann::json* find(std::string_view key) const;
    void fail(std::string_view key, const std::string& error);

  private:
    const nlohmann::json* member(std::string_view key);

    const nlohmann::json& object_;
    MissingMembers missing_;
    std::string error_;
};

// "invalid type: <found>, expected a map" unless `value` is an object; empty otherwise.
std::string expect_object(const nlohmann::json& value);

// Reads every element of an array with `read`; the error names the element's position.
std::string read_each(const nlohmann::json& array,
                      const std::function<std::string(const nlohmann::json&)>& read);

// A loading answer: an object whose "loading" is the boolean true.
bool is_loading_answer(const nlohmann::json& answer);
// A finished job's answer: an object whose "ready" is the boolean true.
bool is_ready_answer(const nlohmann::json& answer);

// The error text of an answer that carries no record: an object without `record_key` whose
// "error" is a text. None for any other value.
std::optional<std::string> failure_only_answer(const nlohmann::json& answer,
                                               std::string_view record_key);

// A command's answer as the window stores it, with its record decoded when the answer changed.
template <class Record>
struct AnswerSlot {
    std::optional<nlohmann::json> answer;  // none before the first answer
    std::optional<Record> record;          // none without an answer or when it did not decode
    std::string error;                     // why the answer did not decode; empty otherwise
};

// Stores `answer` and decodes it when it differs from the one held; true when it did. A loading
// answer does not replace an answer already held (the last one shows while the next is fetched).
template <class Record>
bool store_answer(AnswerSlot<Record>& slot, nlohmann::json answer,
                  JsonRead<Record> (*decode)(const nlohmann::json&)) {
    if (slot.answer && (is_loading_answer(answer) || *slot.answer == answer)) return false;
    JsonRead<Record> decoded = decode(answer);
    slot.record = std::move(decoded.value);
    slot.error = std::move(decoded.error);
    slot.answer = std::move(answer);
    return true;
}

// Stores `answer` in place of the one held, a loading answer too, and decodes it unless it
// equals the one held; true when it did. For answers that belong to what was asked for last.
template <class Record>
bool replace_answer(AnswerSlot<Record>& slot, nlohmann::json answer,
                    JsonRead<Record> (*decode)(const nlohmann::json&)) {
    if (slot.answer && *slot.answer == answer) return false;
    slot = {};
    return store_answer(slot, std::move(answer), decode);
}

}  // namespace tidebell::ui
