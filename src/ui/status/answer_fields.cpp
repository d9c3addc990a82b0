#include "ui/status/answer_fields.hpp"

#include "core/json_strict.hpp"

namespace tidebell::ui {

using nlohmann::json;
namespace sj = strict_json;

FieldReader::FieldReader(const json& object, MissingMembers missing)
    : object_(object), missing_(missing), error_(expect_object(object)) {}

std::string expect_object(const json& value) {
    return value.is_object() ? std::string() : sj::type_error(value, "a map");
}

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

void FieldReader::fail(std::string_view key, const std::string& error) {
    if (ok() && !error.empty()) error_ = sj::at_field(key, error);
}

void FieldReader::text(std::string_view key, std::string& out) {
    if (const json* value = member(key)) fail(key, sj::read_text(*value, out));
}

void FieldReader::boolean(std::string_view key, bool& out) {
    if (const json* value = member(key)) fail(key, sj::read_bool(*value, out));
}

void FieldReader::integer(std::string_view key, std::int64_t& out) {
    if (const json* value = member(key)) fail(key, sj::read_i64(*value, out));
}

void FieldReader::number(std::string_view key, std::optional<double>& out) {
    if (const json* value = member(key)) fail(key, sj::read_optional_f64(*value, out));
}

void FieldReader::integer(std::string_view key, std::optional<std::int64_t>& out) {
    if (const json* value = member(key)) fail(key, sj::read_optional_i64(*value, out));
}

void FieldReader::object(std::string_view key,
                         const std::function<std::string(const json&)>& read) {
    if (const json* value = member(key)) fail(key, read(*value));
}

void FieldReader::each(std::string_view key, const std::function<std::string(const json&)>& read) {
    if (const json* value = member(key)) fail(key, read_each(*value, read));
}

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
    if (!answer.is_object() || answer.contains(record_key)) return std::nullopt;
    const auto it = answer.find("error");
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace tidebell::ui
