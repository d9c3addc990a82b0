// Strict readers of the program's own exchange forms (records sent between its parts and to the
// window): a value of exactly the expected type, or an English error text that names what was
// found and what was expected ("invalid type: string \"x\", expected an integer").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// Each returns an empty text on success, else the error.
namespace strict_json {

std::string describe_found(const nlohmann::json& value);
std::string type_error(const nlohmann::json& found, std::string_view expected);
std::string read_text(const nlohmann::json& value, std::string& out);
std::string read_bool(const nlohmann::json& value, bool& out);
std::string read_i64(const nlohmann::json& value, std::int64_t& out);
std::string read_f64(const nlohmann::json& value, double& out);
std::string read_optional_i64(const nlohmann::json& value, std::optional<std::int64_t>& out);
std::string read_optional_f64(const nlohmann::json& value, std::optional<double>& out);
std::string read_optional_text(const nlohmann::json& value, std::optional<std::string>& out);
// Prefixes an error with the key or position it was found at ("tier: ...", "[3]: ...").
std::string at_field(std::string_view field, const std::string& error);

// A float for the writer: null when absent or not finite.
nlohmann::json optional_float(const std::optional<double>& value);
nlohmann::json optional_int(const std::optional<std::int64_t>& value);

}  // namespace strict_json

}  // namespace tidebell
