// Building blocks of the debug texts of hullkit's values: a variant with one unnamed value,
// a variant or record with named fields, quoted texts. Every builder has a one-line form and a
// multi-line form that puts each value on its own line, indented by four spaces and followed
// by a comma; nested values are passed in the same form as the one being built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hullkit {

enum class DebugForm { OneLine, MultiLine };

// Name(value), or across lines in the multi-line form.
std::string debug_tuple(std::string_view name, std::string_view value, DebugForm form);

// Name { a: 1, b: "x" }, or across lines in the multi-line form.
std::string debug_fields(std::string_view name,
                         const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugForm form);

// [a, b], or across lines in the multi-line form.
std::string debug_list(const std::vector<std::string>& items, DebugForm form);

// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string debug_quote(std::string_view text);

}  // namespace hullkit
