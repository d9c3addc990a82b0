// The backslash escapes that hullkit's debug texts and the armour cache's JSON strings write
// alike: the quotation mark, the backslash, the newline, the carriage return and the tab. What
// each does with the other characters (control characters above all) stays its own.
#pragma once

#include <string>
#include <string_view>

namespace hullkit {

// Appends `text` with `"`, `\`, newline, carriage return and tab written as \" \\ \n \r \t;
// every other character is handed to `other(out, c)`, which appends it as its format wants.
template <typename Other>
void append_escaped(std::string& out, std::string_view text, Other&& other) {
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                other(out, c);
        }
    }
}

}  // namespace hullkit
