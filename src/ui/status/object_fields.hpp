// The member reader the window's decoders share: reads the members of one object of the
// program's own forms with the strict readers, keeping the first error with the key it was found
// at ("tier: invalid type: string \"x\", expected an integer"). Members not asked for are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell::ui {

enum class Need : std::uint8_t { Required, Optional };

class ObjectFields {
  public:
    // `what` names the record in the error for a value that is not an object ("struct X").
    ObjectFields(const nlohmann::json& object, std::string_view what);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Whether the object holds `key` (false when it is not an object).
    bool has(std::string_view key) const;

    // Required members must be present; an optional one that is absent leaves `out` unchanged.
    void text(std::string_view key, std::string& out, Need need = Need::Required);
    void flag(std::string_view key, bool& out, Need need = Need::Required);
    void integer(std::string_view key, std::int64_t& out, Need need = Need::Required);
    void number(std::string_view key, double& out, Need need = Need::Required);
    // Absent or null: none.
    void optional_text(std::string_view key, std::optional<std::string>& out);
    void optional_flag(std::string_view key, std::optional<bool>& out);
    void optional_integer(std::string_view key, std::optional<std::int64_t>& out);
    void optional_number(std::string_view key, std::optional<double>& out);
    void texts(std::string_view key, std::vector<std::string>& out, Need need = Need::Required);
    // Any other member: `read` returns an empty text on success, else the error.
    void member(std::string_view key, Need need,
                const std::function<std::string(const nlohmann::json&)>& read);

  private:
    const nlohmann::json* find(std::string_view key, Need need);

    const nlohmann::json& object_;
    std::string error_;
};

// The error of a value that should have been a record: "invalid type: ..., expected struct X".
std::string record_type_error(const nlohmann::json& found, std::string_view what);

}  // namespace tidebell::ui
