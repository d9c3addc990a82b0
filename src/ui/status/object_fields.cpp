/*
 * Reads the members of one JSON object, one call per member. The typed readers go through
 * `member`, which looks the key up with `find` and hands the value to a reader that returns an
 * error text. Once an error is set, `find` returns null, so later calls change nothing and the
 * first error stands; a caller can read a whole record and test ok() once at the end. The object
 * is held by reference and must outlive the reader.
 */
#include "ui/status/object_fields.hpp"

#include <fmt/format.h>

#include "core/json_strict.hpp"

namespace tidebell::ui {

namespace sj = strict_json;
using nlohmann::json;

std::string record_type_error(const json& found, std::string_view what) {
    return sj::type_error(found, fmt::format("struct {}", what));
}

// A value that is not an object sets the error here, which turns every later read into a no-op.
ObjectFields::ObjectFields(const json& object, std::string_view what) : object_(object) {
    if (!object.is_object()) error_ = record_type_error(object, what);
}

// Looks only at the object, not at the error, so it still answers after a failed read.
bool ObjectFields::has(std::string_view key) const {
    return object_.is_object() && object_.contains(key);
}

// Null has three causes: an earlier error, an absent optional key, or an absent required key. Only
// the last sets an error.
const json* ObjectFields::find(std::string_view key, Need need) {
    if (!ok()) return nullptr;
    const auto it = object_.find(key);
    if (it != object_.end()) return &*it;
    if (need == Need::Required) error_ = fmt::format("missing field `{}`", key);
    return nullptr;
}

void ObjectFields::member(std::string_view key, Need need,
                          const std::function<std::string(const json&)>& read) {
    const json* value = find(key, need);
    if (!value) return;
    if (std::string error = read(*value); !error.empty()) error_ = sj::at_field(key, error);
}

void ObjectFields::text(std::string_view key, std::string& out, Need need) {
    member(key, need, [&](const json& v) { return sj::read_text(v, out); });
}

void ObjectFields::flag(std::string_view key, bool& out, Need need) {
    member(key, need, [&](const json& v) { return sj::read_bool(v, out); });
}

void ObjectFields::integer(std::string_view key, std::int64_t& out, Need need) {
    member(key, need, [&](const json& v) { return sj::read_i64(v, out); });
}

void ObjectFields::number(std::string_view key, double& out, Need need) {
    member(key, need, [&](const json& v) { return sj::read_f64(v, out); });
}

void ObjectFields::optional_text(std::string_view key, std::optional<std::string>& out) {
    member(key, Need::Optional, [&](const json& v) { return sj::read_optional_text(v, out); });
}

void ObjectFields::optional_flag(std::string_view key, std::optional<bool>& out) {
    member(key, Need::Optional, [&](const json& v) {
        // An explicit null clears `out`; an absent key never reaches this lambda and leaves `out`
        // as it was.
        if (v.is_null()) {
            out.reset();
            // Written out because the lambda's return type is deduced, which `{}` would not allow.
            return std::string();
        }
        bool value = false;
        std::string error = sj::read_bool(v, value);
        if (error.empty()) out = value;
        return error;
    });
}

void ObjectFields::optional_integer(std::string_view key, std::optional<std::int64_t>& out) {
    member(key, Need::Optional, [&](const json& v) { return sj::read_optional_i64(v, out); });
}

void ObjectFields::optional_number(std::string_view key, std::optional<double>& out) {
    member(key, Need::Optional, [&](const json& v) { return sj::read_optional_f64(v, out); });
}

void ObjectFields::texts(std::string_view key, std::vector<std::string>& out, Need need) {
    member(key, need, [&](const json& v) {
        if (!v.is_array()) return sj::type_error(v, "a sequence");
        // Collected in a local list so that a bad element leaves `out` untouched; on success the
        // list replaces the old content instead of adding to it.
        std::vector<std::string> list;
        list.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            std::string text;
            // The index is added here and the key by `member`, so a bad second element of "tags"
            // reads "tags: [1]: ...".
            if (std::string error = sj::read_text(v[i], text); !error.empty())
                return sj::at_field(fmt::format("[{}]", i), error);
            list.push_back(std::move(text));
        }
        out = std::move(list);
        return std::string();
    });
}

}  // namespace tidebell::ui
