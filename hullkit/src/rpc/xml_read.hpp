// How the entity definition readers read XML: documents parsed with comments and blank text
// kept (the first child of an element may be either), element text and first-child text,
// local names and Unicode White_Space trimming (the unsigned decimal rule is
// parse_unsigned_decimal of data/parser_utils). No attribute is ever read.
#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>

#include "error/errors.hpp"
#include "error/result.hpp"

namespace hullkit {

// The failures of the entity readers: their own text in GameDataError's message variant.
GameDataError rpc_error(std::string message);

// UTF-8 checked first, then parsed keeping comments and whitespace-only text. `what` names
// the file in the failure text.
Result<void, GameDataError> parse_xml(pugi::xml_document& document,
                                      std::span<const std::uint8_t> bytes, std::string_view what);

bool is_text_node(const pugi::xml_node& node);
// The element's name after any namespace prefix.
std::string_view local_name(const pugi::xml_node& node);

// The text of the element's first child when that is a text node.
std::optional<std::string_view> element_text(const pugi::xml_node& node);
// The content of the first child when it is a text or comment node; the element text of the
// first child when it is an element.
std::optional<std::string_view> first_child_text(const pugi::xml_node& node);
// The first child that is an element of that local name.
pugi::xml_node first_child_element(const pugi::xml_node& node, std::string_view name);

// Without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

}  // namespace hullkit
