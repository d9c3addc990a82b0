/*
 * Measures how deep JSON text nests by counting brackets in one pass, without building a value.
 */
#include "core/json_limits.hpp"

namespace tidebell {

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
            // Counting before comparing lets exactly max_depth levels through: with 2, "[[1]]"
            // passes and "[[[" stops at its third bracket.
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace tidebell
