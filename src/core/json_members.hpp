// Member-or-default readers for the program's own files and records: a member of the expected
// type, or the default when it is absent, of another type, or the value is not an object. They
// never fail. (Outside answers go through the lenient readers; the program's own exchange forms
// through the strict ones, which say what is wrong.)
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// The member's text; "" unless it is a string.
std::string text_member(const nlohmann::json& object, std::string_view key);

// True only when the member is the boolean true.
bool bool_member(const nlohmann::json& object, std::string_view key);

// The member as a number when it is a finite one; none otherwise.
std::optional<double> finite_member(const nlohmann::json& object, std::string_view key);

}  // namespace tidebell
