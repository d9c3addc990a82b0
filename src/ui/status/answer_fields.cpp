/*
 * Turns the members of a JSON answer into typed values, gathering one error text with its path.
 * The typed reads get their value from `member`, which yields nothing once an error is held, so a
 * decoder can run its reads in a row and check `ok` at the end. From there a strict reader
 * converts through the strict_json functions and hands their error text to `fail`, while a lenient
 * one goes through `take_member` and drops what does not convert. The free functions at the end
 * shorten and log such errors and recognise answers that carry no record.
 */
#include "ui/status/answer_fields.hpp"

#include <fmt/format.h>

#include "core/crash_log.hpp"
#include "core/json_numbers.hpp"
#include "core/json_strict.hpp"

namespace tidebell::ui {

using nlohmann::json;
namespace sj = strict_json;

// Keeps a reference to `object`, so the JSON value must outlive the reader. A value that is no
// object leaves the reader failed from the start.
FieldReader::FieldReader(const json& object, MissingMembers missing)
    : object_(object), missing_(missing), error_(expect_object(object)) {}

FieldReader FieldReader::lenient(const json& object, UnreadableElements* sink) {
    FieldReader reader(object, MissingMembers::Skip);
    reader.lenient_ = true;
    reader.sink_ = sink;
    // The constructor has recorded an error if the value is no object; here that only means there
    // are no members, and a kept error would block later reads.
    reader.error_.clear();
    return reader;
}

std::string expect_object(const json& value) {
    return value.is_object() ? std::string() : sj::type_error(value, "a map");
}

std::string expect_sequence(const json& value) {
    return value.is_array() ? std::string() : sj::type_error(value, "a sequence");
}

void UnreadableElements::add(std::string reason) {
    // Later reasons are dropped and only raise the count.
    if (count++ == 0) first = std::move(reason);
}

std::string UnreadableElements::summary() const {
    if (count == 0) return {};
    return fmt::format("{} unreadable element{} skipped; the first: {}", count,
                       count == 1 ? "" : "s", first);
}

// Looks at neither the error state nor the missing-member rule, so `first_rows` can probe
// alternate keys without failing the reader. The pointer leads into the JSON object itself.
const json* FieldReader::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

const json* FieldReader::member(std::string_view key) {
    if (!ok()) return nullptr;
    const json* value = find(key);
    if (value == nullptr && missing_ == MissingMembers::Fail) fail(key, "missing field");
    return value;
}

// An empty `error` means success, so callers pass a read's result straight in. The first error
// stays, since later ones would hide where decoding went wrong.
void FieldReader::fail(std::string_view key, const std::string& error) {
    if (ok() && !error.empty()) error_ = sj::at_field(key, error);
}

namespace {

// A lenient read: `convert` gives the value when the member is of the kind asked for.
template <class T, class Convert>
bool take_member(const json* value, T& out, Convert convert) {
    // On either early return `out` keeps the caller's default.
    if (value == nullptr) return false;
    auto converted = convert(*value);
    if (!converted) return false;
    out = std::move(*converted);
    return true;
}

std::optional<std::string> text_of(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> bool_of(const json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

}  // namespace

bool FieldReader::text(std::string_view key, std::string& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, text_of);
    if (value) fail(key, sj::read_text(*value, out));
    // `member` gives a value only while no error is held, so `ok` here tells whether this very
    // read succeeded.
    return value != nullptr && ok();
}

bool FieldReader::boolean(std::string_view key, bool& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, bool_of);
    if (value) fail(key, sj::read_bool(*value, out));
    return value != nullptr && ok();
}

bool FieldReader::integer(std::string_view key, std::int64_t& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, json_whole);
    if (value) fail(key, sj::read_i64(*value, out));
    return value != nullptr && ok();
}

bool FieldReader::number(std::string_view key, std::optional<double>& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, json_any_number);
    if (value) fail(key, sj::read_optional_f64(*value, out));
    return value != nullptr && ok();
}

bool FieldReader::number(std::string_view key, double& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, json_any_number);
    if (value) fail(key, sj::read_f64(*value, out));
    return value != nullptr && ok();
}

bool FieldReader::integer(std::string_view key, std::optional<std::int64_t>& out) {
    const json* value = member(key);
    if (lenient_) return take_member(value, out, json_whole);
    if (value) fail(key, sj::read_optional_i64(*value, out));
    return value != nullptr && ok();
}

bool FieldReader::truncated(std::string_view key, std::int64_t& out) {
    const json* value = member(key);
    // Strict readers refuse a non-number here; the error then turns `ok` false and the null passed
    // below leaves `out` alone. Lenient readers leave the refusal to the converter.
    if (value != nullptr && !lenient_ && !value->is_number())
        fail(key, sj::type_error(*value, "a number"));
    return take_member(ok() ? value : nullptr, out, json_truncated);
}

bool FieldReader::truncated(std::string_view key, std::optional<std::int64_t>& out) {
    // Read into a local first, so a failed read leaves `out` as it was instead of setting it to 0.
    std::int64_t whole = 0;
    if (!truncated(key, whole)) return false;
    out = whole;
    return true;
}

bool FieldReader::rounded(std::string_view key, std::int64_t& out) {
    const json* value = member(key);
    if (value != nullptr && !lenient_ && !value->is_number())
        fail(key, sj::type_error(*value, "a number"));
    return take_member(ok() ? value : nullptr, out, json_rounded);
}

// In a strict reader this sets the error that makes `rows` stop; in a lenient one `rows` goes on,
// and without a sink the skip leaves no trace.
void FieldReader::skip_element(std::string_view key, std::size_t index, const std::string& reason) {
    const std::string at = sj::at_field(fmt::format("[{}]", index), reason);
    if (!lenient_) {
        fail(key, at);
        return;
    }
    if (sink_ != nullptr) sink_->add(sj::at_field(key, at));
}

void FieldReader::object(std::string_view key,
                         const std::function<std::string(const json&)>& read) {
    // An error from `read` is recorded in lenient readers too, unlike in the typed reads.
    if (const json* value = member(key)) fail(key, read(*value));
}

void FieldReader::each(std::string_view key, const std::function<std::string(const json&)>& read) {
    if (const json* value = member(key)) fail(key, read_each(*value, read));
}

std::string short_reason(std::string_view error) {
    constexpr std::size_t kShown = 96;
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < error.size()) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so only a character's first byte is
        // counted. The cut falls where the 97th character starts and never splits one: 96 two-byte
        // characters come back whole at 192 bytes, one more and the text ends after byte 192.
        if ((static_cast<unsigned char>(error[end]) & 0xc0) != 0x80) {
            if (characters == kShown) return std::string(error.substr(0, end)) + "…";
            ++characters;
        }
        ++end;
    }
    return std::string(error);
}

void log_answer_decode(std::string_view name, std::string_view error, std::string_view skipped) {
    if (!error.empty()) log_error("answer", fmt::format("{}: {}", name, error));
    if (!skipped.empty()) log_error("answer", fmt::format("{}: {}", name, skipped));
}

// Stops at the first element that fails; if the third one does, the error is placed under "[2]".
// An empty array succeeds.
std::string read_each(const json& array, const std::function<std::string(const json&)>& read) {
    if (!array.is_array()) return sj::type_error(array, "a sequence");
    std::size_t index = 0;
    for (const json& element : array) {
        if (std::string error = read(element); !error.empty())
            return sj::at_field("[" + std::to_string(index) + "]", error);
        ++index;
    }
    return {};
}

namespace {

bool answer_flag_is_true(const json& answer, std::string_view key) {
    if (!answer.is_object()) return false;
    const auto it = answer.find(key);
    // The type is tested before `get`, which throws on a mismatch; a text "true" or the number 1
    // does not count as set.
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool is_loading_answer(const json& answer) {
    return answer_flag_is_true(answer, "loading");
}

bool is_ready_answer(const json& answer) {
    return answer_flag_is_true(answer, "ready");
}

std::optional<std::string> failure_only_answer(const json& answer, std::string_view record_key) {
    // The key's presence alone counts as a record, even when its value is null.
    if (!answer.is_object() || answer.contains(record_key)) return std::nullopt;
    const auto it = answer.find("error");
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace tidebell::ui
