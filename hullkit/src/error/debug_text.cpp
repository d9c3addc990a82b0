/*
 * Debug texts are put together from values that are already formatted. The builders do not parse
 * or quote those values: callers pass text through debug_quote themselves. In the multi-line form
 * each level indents the lines of its value once more, so depth builds up from the inside out
 * without a depth counter.
 */
#include "error/debug_text.hpp"

#include <fmt/format.h>

#include "data/text_escape.hpp"

namespace hullkit {

namespace {

// Indents every line after the first, so that a nested multi-line value sits at the depth of
// the line it starts on.
void append_indented(std::string& out, std::string_view value) {
    for (char c : value) {
        out += c;
        if (c == '\n') out += "    ";
    }
}

}  // namespace

std::string debug_tuple(std::string_view name, std::string_view value, DebugForm form) {
    std::string out(name);
    if (form == DebugForm::OneLine) {
        out += '(';
        out += value;
        out += ')';
        return out;
    }
    // The name "Io" with value "x" gives "Io(", then "x," indented by four spaces, then ")" on its
    // own line.
    out += "(\n    ";
    append_indented(out, value);
    out += ",\n)";
    return out;
}

std::string debug_fields(std::string_view name,
                         const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugForm form) {
    std::string out(name);
    // A name without fields stands alone, without braces, in both forms.
    if (fields.empty()) return out;
    if (form == DebugForm::OneLine) {
        out += " { ";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ", ";
            out += fields[i].first;
            out += ": ";
            out += fields[i].second;
        }
        out += " }";
        return out;
    }
    out += " {\n";
    for (const auto& [field, value] : fields) {
        out += "    ";
        out += field;
        out += ": ";
        append_indented(out, value);
        out += ",\n";
    }
    out += '}';
    return out;
}

std::string debug_list(const std::vector<std::string>& items, DebugForm form) {
    // An empty list stays on one line even in the multi-line form.
    if (items.empty()) return "[]";
    std::string out = "[";
    if (form == DebugForm::OneLine) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ", ";
            out += items[i];
        }
        out += ']';
        return out;
    }
    out += '\n';
    for (const auto& item : items) {
        out += "    ";
        append_indented(out, item);
        out += ",\n";
    }
    out += ']';
    return out;
}

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    append_escaped(out, text, [](std::string& to, char c) {
        if (c == '\0') {
            to += "\\0";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            to += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
            to += c;
        }
    });
    out += '"';
    return out;
}

}  // namespace hullkit
