#include "core/json.hpp"

namespace tidebell {

using nlohmann::json;

bool json_nesting_exceeds(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

JsonParse parse_json_guarded(std::string_view text, int max_depth) {
    JsonParse parse;
    if (json_nesting_exceeds(text, max_depth)) {
        parse.failure = JsonParseFailure::TooDeep;
        return parse;
    }
    try {
        parse.value = json::parse(text);
    } catch (const json::exception& e) {
        parse.failure = JsonParseFailure::Syntax;
        if (const auto* error = dynamic_cast<const json::parse_error*>(&e))
            parse.byte = error->byte;
        std::string_view message = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (message.rfind("[json.exception.", 0) == 0) {
            auto end = message.find("] ");
            if (end != std::string_view::npos) message.remove_prefix(end + 2);
        }
        parse.message = std::string(message);
    } catch (const std::exception& e) {
        parse.failure = JsonParseFailure::Syntax;
        parse.message = e.what();
    }
    return parse;
}

std::string compact_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string indented_json(const json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string canonical_json_text(const json& value) {
    // The objects keep their keys in ascending byte order already.
    std::string text;
    if (value.is_object()) {
        text = "{";
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) text += ", ";
            text += compact_json(json(it.key())) + ": " + canonical_json_text(it.value());
        }
        return text + "}";
    }
    if (value.is_array()) {
        text = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) text += ", ";
            text += canonical_json_text(value[i]);
        }
        return text + "]";
    }
    return compact_json(value);
}

}  // namespace tidebell
