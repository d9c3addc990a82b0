/*
 * Turns JSON text into values under limits on nesting and cost, and prints values back as text. A
 * parse first runs scan_json_text over the raw bytes, which refuses deep or dense text before a
 * value exists and yields the value count that sizes a memory reserve. The library then builds the
 * value; an exception or failed allocation during that step comes back as a JsonParse with its
 * reason and message. The dump functions write invalid UTF-8 the same way, since the canonical
 * form is put together from compact pieces.
 */
#include "core/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace tidebell {

using nlohmann::json;

// Only the bracket depth and two string flags are kept between bytes. With max_depth 2, "[[1]]"
// passes and "[[[" returns true at its third bracket, without reading the rest.
bool json_nesting_exceeds(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // A backslash covers exactly the next byte: in "a\\" the second backslash is used up,
            // so the quote after it closes the string.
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

std::size_t json_value_budget(std::size_t bytes) {
    // 1,000 bytes give 10,500; the flat part lets short, dense text through.
    return bytes / 2 + 10'000;
}

// For {"a":[1,"x"]} the scan counts 4 values at cost 11: the object 4, the array 4, the number 1
// and the text 2. The key "a" is passed over because want_value is false after "{".
JsonTextScan scan_json_text(std::string_view text, int max_depth, std::size_t max_cost) {
    JsonTextScan scan;
    // Whether each open level is an object (a "," there is followed by a key, not a value).
    std::vector<bool> object_at(static_cast<std::size_t>(std::max(max_depth, 0)) + 2, false);
    std::size_t depth = 0;
    const auto limit = static_cast<std::size_t>(std::max(max_depth, 0));
    bool want_value = true;  // the next token starts a value (the document, after "[", ":", ",")
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (want_value) {
            want_value = false;
            // A "]" here closes an empty array, so "[]" counts as one value, not two.
            if (c != ']') {
                ++scan.values;
                scan.cost += c == '[' || c == '{' ? 4 : c == '"' ? 2 : 1;
                if (scan.cost > max_cost) {
                    scan.too_many = true;
                    return scan;
                }
            }
        }
        switch (c) {
            case '"':
                // Skip the string: up to the quote that no backslash escapes.
                while (p < end) {
                    const char s = *p++;
                    if (s == '\\') {
                        // The byte after a backslash is skipped unread; the bound keeps p from
                        // passing end when the text stops right there.
                        if (p < end) ++p;
                    } else if (s == '"') {
                        break;
                    }
                }
                break;
            case '[':
            case '{':
                if (++depth > limit) {
                    scan.too_deep = true;
                    return scan;
                }
                // Slot 0 stands for the level outside all brackets; depth is at most limit here,
                // within the vector's limit + 2 slots.
                object_at[depth] = c == '{';
                want_value = c == '[';
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case ',':
                want_value = !object_at[depth];
                break;
            case ':':
                want_value = true;
                break;
            default:
                break;
        }
    }
    return scan;
}

namespace {

// The parse's failure for a library exception, without the library's tag.
void record_syntax_failure(JsonParse& parse, const std::exception& e) {
    parse.failure = JsonParseFailure::Syntax;
    // Only parse_error carries a position. A number too large for a double, such as 1e999, raises
    // out_of_range instead, and byte stays 0.
    if (const auto* error = dynamic_cast<const json::parse_error*>(&e)) parse.byte = error->byte;
    std::string_view message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (message.rfind("[json.exception.", 0) == 0) {
        auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    parse.message = std::string(message);
}

}  // namespace

JsonParse parse_json_guarded(std::string_view text, int max_depth) {
    return parse_json_guarded(text, max_depth, json_value_budget(text.size()));
}

JsonParse parse_json_guarded(std::string_view text, int max_depth, std::size_t max_cost) {
    JsonParse parse;
    const JsonTextScan scan = scan_json_text(text, max_depth, max_cost);
    parse.cost = scan.cost;
    if (scan.too_deep) {
        parse.failure = JsonParseFailure::TooDeep;
        parse.message = fmt::format("JSON nested deeper than {} levels", max_depth);
        return parse;
    }
    if (scan.too_many) {
        parse.failure = JsonParseFailure::TooManyValues;
        parse.message = fmt::format(
            "JSON denser in values than its size allows (more than {} "
            "for {} bytes)",
            max_cost, text.size());
        return parse;
    }
    // Taking a value apart allocates too (its children are moved onto a list first), and a
    // destructor that cannot allocate ends the process. Memory for that list is set aside now
    // and given back before a half-built value is taken apart. Never written, so never touched.
    const std::size_t spare_bytes = 3 * sizeof(json) * scan.values + 4096;
    // The nothrow form reports failure as null, since this allocation sits outside the try. With a
    // 16-byte json, 1,000 values reserve 52,096 bytes.
    std::unique_ptr<char[]> spare(new (std::nothrow) char[spare_bytes]);
    if (!spare) {
        parse.failure = JsonParseFailure::OutOfMemory;
        parse.message = "not enough memory to read the JSON";
        return parse;
    }
    // Declared outside the try so that a half-built value outlives the throw: the handlers release
    // spare first and only then clear root.
    json root;
    try {
        // With true, the builder throws on bad input, which carries the message and position to
        // the handlers below.
        nlohmann::detail::json_sax_dom_parser<json> builder(root, true);
        json::sax_parse(text, &builder);
        parse.value = std::move(root);
    } catch (const std::bad_alloc&) {
        spare.reset();
        root = json();
        parse.failure = JsonParseFailure::OutOfMemory;
        parse.message = "not enough memory to read the JSON";
    } catch (const json::exception& e) {
        spare.reset();
        root = json();
        record_syntax_failure(parse, e);
    } catch (const std::exception& e) {
        spare.reset();
        root = json();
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
            // Wrapping the key in a json gives it the same quoting and escaping as a text value.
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
