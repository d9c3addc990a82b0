// JSON text of the armour caches: the compact writer's strings and f32 numbers, and the pieces
// the streaming (SAX) readers of the cache files share.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tidebell {

// The text as a JSON string: the quotation mark, the backslash and control characters escaped,
// everything else copied as it is.
void append_json_string(std::string& out, std::string_view text);

// The shortest decimal that reads back as the same f32 ("0.1", whole values without a point:
// "305"); "-0.0" for negative zero, so that its sign survives; null when not finite.
void append_json_f32(std::string& out, float value);

// Swallows a value the reader does not want (an unknown key's value), however deeply nested.
class SaxSkipper {
  public:
    // The next value is to be skipped.
    void skip_next() { pending_ = true; }
    // True inside a skipped object or array (its keys belong to it).
    bool inside() const { return depth_ > 0; }
    // Each returns true when the event belongs to a skipped value.
    bool scalar() {
        if (depth_ > 0) return true;
        if (!pending_) return false;
        pending_ = false;
        return true;
    }
    bool start() {
        if (depth_ > 0 || pending_) {
            pending_ = false;
            ++depth_;
            return true;
        }
        return false;
    }
    bool end() {
        if (depth_ == 0) return false;
        --depth_;
        return true;
    }

  private:
    int depth_ = 0;
    bool pending_ = false;
};

// Runs a SAX handler over one JSON document: white space around it allowed, anything after it
// refused. False when the text is not JSON or the handler refused an event.
template <typename Handler>
bool sax_read(std::string_view text, Handler& handler) {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &handler,
                                     nlohmann::json::input_format_t::json, true, false);
}

}  // namespace tidebell
