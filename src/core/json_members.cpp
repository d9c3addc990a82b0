/*
 * Looks up one member of a JSON object and returns it only if it has the wanted type, else a
 * default.
 */
#include "core/json_members.hpp"

#include <cmath>

namespace tidebell {

using nlohmann::json;

namespace {

// The pointer refers into object and is null both for a non-object and for an absent key.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string text_member(const json& object, std::string_view key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool bool_member(const json& object, std::string_view key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<double> finite_member(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    double number = value->get<double>();
    // A json built in memory can hold NaN or infinity, which JSON text cannot express.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace tidebell
