/*
 * Wraps pugixml for the definition and type parsers: parse_xml loads a document, and the other
 * functions look up elements by local name and read or trim their text. The string views they
 * return point into the document's memory, so the document has to outlive them.
 */
#include "rpc/xml_read.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "data/utf8.hpp"

namespace hullkit {

GameDataError rpc_error(std::string message) {
    return {GameDataError::Message{std::move(message), nullptr}};
}

Result<void, GameDataError> parse_xml(pugi::xml_document& document,
                                      std::span<const std::uint8_t> bytes, std::string_view what) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // pugixml is told the encoding below and does not validate it, so malformed bytes have to be
    // refused here.
    if (!is_valid_utf8(text)) return fail(rpc_error(std::string(what) + " is not valid UTF-8"));
    // The two added flags keep comments and white-space-only text as nodes, so either can be the
    // first child that the text readers below look at.
    const unsigned flags = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata;
    const auto parsed =
        document.load_buffer(bytes.data(), bytes.size(), flags, pugi::encoding_utf8);
    if (!parsed) {
        return fail(rpc_error(std::string(what) + ": " + parsed.description() + " at offset " +
                              std::to_string(parsed.offset)));
    }
    return {};
}

bool is_text_node(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    // The cut is at the first colon: "a:Arg" gives "Arg", and "a:b:c" gives "b:c".
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string_view> element_text(const pugi::xml_node& node) {
    const pugi::xml_node first = node.first_child();
    if (!first || !is_text_node(first)) return std::nullopt;
    return std::string_view(first.value());
}

// More lenient than element_text: a leading comment counts as text, and a leading element is
// entered one level deep.
std::optional<std::string_view> first_child_text(const pugi::xml_node& node) {
    const pugi::xml_node first = node.first_child();
    if (!first) return std::nullopt;
    if (is_text_node(first) || first.type() == pugi::node_comment)
        return std::string_view(first.value());
    if (first.type() == pugi::node_element) return element_text(first);
    return std::nullopt;
}

pugi::xml_node first_child_element(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    }
    // An empty node tests false, which is how callers detect absence.
    return {};
}

std::string_view trim_white_space(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    // Steps by whole code points, so multi-byte white space is removed too. A three-byte U+3000, a
    // space, "12" and a space move begin from 0 to 3 to 4 and end from 7 to 6, leaving "12".
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        begin = next;
    }
    std::int32_t end = length;
    // Bounded by begin, so text of white space alone ends up empty.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace hullkit
