// Member readers for the decoders of the window's answers, the two answers every command can give
// besides its record ("loading" and a failure that carries only an error text), and the slot that
// keeps an answer with its record, decoded once per change.
// A strict reader keeps the first error with the path it was found at ("divisions: [1]: battles:
// …"): the program's own exchange forms fail on a renamed or retyped key. A lenient reader reads
// outside answers the way their views read them: a missing member, or one of another type, leaves
// the default, and a list element it cannot read at all is skipped and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// "invalid type: <found>, expected a map" unless `value` is an object; empty otherwise.
std::string expect_object(const nlohmann::json& value);
// The same for an array ("expected a sequence").
std::string expect_sequence(const nlohmann::json& value);

// Whether a reader counts a missing member as an error or leaves its value as it is.
enum class MissingMembers : std::uint8_t { Fail, Skip };

// The list elements lenient readers skipped: how many, and the first one's reason with its path.
struct UnreadableElements {
    std::size_t count = 0;
    std::string first;

    void add(std::string reason);
    // "2 unreadable elements skipped; the first: [3]: …"; empty when none was skipped.
    std::string summary() const;
};

// Reads the members of one JSON object.
// Strict (the default): every read of a missing member (unless the reader skips them) or of a
// value of another type records an error; after the first error the reads change nothing.
// Lenient (`FieldReader::lenient`): a value that is not an object has no members; a read takes the
// member only when it is of the kind asked for and otherwise leaves `out` as it is, and answers
// whether it took it (so an alternate key can be tried next). Only `object` and `fail` record
// errors; `rows` skips the elements it cannot read and counts them into the sink.
class FieldReader {
  public:
    explicit FieldReader(const nlohmann::json& object,
                         MissingMembers missing = MissingMembers::Fail);
    static FieldReader lenient(const nlohmann::json& object, UnreadableElements* sink = nullptr);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    bool text(std::string_view key, std::string& out);
    bool boolean(std::string_view key, bool& out);
    // An integer (a float such as 3.0 does not count).
    bool integer(std::string_view key, std::int64_t& out);
    // A number; null reads as none.
    bool number(std::string_view key, std::optional<double>& out);
    bool number(std::string_view key, double& out);
    // An integer; null reads as none.
    bool integer(std::string_view key, std::optional<std::int64_t>& out);
    // Any number, truncated toward zero (held to the signed 64-bit range).
    bool truncated(std::string_view key, std::int64_t& out);
    bool truncated(std::string_view key, std::optional<std::int64_t>& out);
    // Any number, rounded half away from zero (held to the signed 64-bit range).
    bool rounded(std::string_view key, std::int64_t& out);
    // Each element of an array member through `read` (an error text, empty when read); an
    // element that does not read is left out. Strict: the first such element fails the reader.
    template <class Row, class Read>
    void rows(std::string_view key, std::vector<Row>& out, Read read);
    // `rows` of the first key that holds a non-empty array (an empty one falls through to the
    // next key); nothing when none does.
    template <class Row, class Read>
    void first_rows(std::initializer_list<std::string_view> keys, std::vector<Row>& out, Read read);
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
    void skip_element(std::string_view key, std::size_t index, const std::string& reason);

    const nlohmann::json& object_;
    MissingMembers missing_;
    bool lenient_ = false;
    UnreadableElements* sink_ = nullptr;
    std::string error_;
};

template <class Row, class Read>
void FieldReader::rows(std::string_view key, std::vector<Row>& out, Read read) {
    const nlohmann::json* value = member(key);
    if (value == nullptr) return;
    if (!value->is_array()) {
        if (!lenient_) fail(key, expect_sequence(*value));
        return;
    }
    std::size_t index = 0;
    for (const nlohmann::json& element : *value) {
        Row row{};
        if (std::string reason = read(element, row); !reason.empty()) {
            skip_element(key, index, reason);
            if (!ok()) return;
        } else {
            out.push_back(std::move(row));
        }
        ++index;
    }
}

template <class Row, class Read>
void FieldReader::first_rows(std::initializer_list<std::string_view> keys, std::vector<Row>& out,
                             Read read) {
    for (std::string_view key : keys) {
        const nlohmann::json* value = find(key);
        if (value != nullptr && value->is_array() && !value->empty()) {
            rows(key, out, read);
            return;
        }
    }
}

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

// A reason short enough for a view's error state: the first 96 characters, "…" when cut.
std::string short_reason(std::string_view error);

// Writes why the answer `name` did not decode, or which of its elements were skipped, to the
// error log; nothing when both texts are empty.
void log_answer_decode(std::string_view name, std::string_view error, std::string_view skipped);

// Stores `answer` and decodes it when it differs from the one held; true when it did. A loading
// answer does not replace an answer already held (the last one shows while the next is fetched).
// A failed decode, or elements skipped, are logged under `name`: once per changed answer.
template <class Record>
bool store_answer(AnswerSlot<Record>& slot, nlohmann::json answer,
                  JsonRead<Record> (*decode)(const nlohmann::json&),
                  std::string_view name = "answer") {
    if (slot.answer && (is_loading_answer(answer) || *slot.answer == answer)) return false;
    JsonRead<Record> decoded = decode(answer);
    std::string skipped;
    if constexpr (requires(const Record& r) { r.unreadable.summary(); })
        if (decoded.value) skipped = decoded.value->unreadable.summary();
    log_answer_decode(name, decoded.error, skipped);
    slot.record = std::move(decoded.value);
    slot.error = std::move(decoded.error);
    slot.answer = std::move(answer);
    return true;
}

// Stores `answer` in place of the one held, a loading answer too, and decodes it unless it
// equals the one held; true when it did. For answers that belong to what was asked for last.
template <class Record>
bool replace_answer(AnswerSlot<Record>& slot, nlohmann::json answer,
                    JsonRead<Record> (*decode)(const nlohmann::json&),
                    std::string_view name = "answer") {
    if (slot.answer && *slot.answer == answer) return false;
    slot = {};
    return store_answer(slot, std::move(answer), decode, name);
}

}  // namespace tidebell::ui
