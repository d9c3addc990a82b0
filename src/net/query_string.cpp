/*
 * Encodes text byte by byte and joins the encoded pairs into a query. Both public encoders share
 * one loop and differ only in what a blank becomes.
 */
#include "net/query_string.hpp"

namespace tidebell {

namespace {

// Unreserved ASCII bytes stay, a blank becomes `blank`, every other byte "%" and two upper-case
// hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view blank) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Plain char may be signed, and a negative value would index outside kHex below. As
        // unsigned, byte 0xC3 splits into 12 and 3, giving "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out.push_back(c);
        } else if (byte == ' ') {
            out += blank;
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace

std::string encode_query_component(std::string_view text) {
    return percent_encode(text, "+");
}

std::string encode_path_segment(std::string_view text) {
    return percent_encode(text, "%20");
}

std::string build_query_string(const QueryPairs& pairs) {
    std::string query;
    for (const auto& [key, value] : pairs) {
        // Each pair adds at least its "=", so the text is non-empty after the first one, even when
        // that pair's key and value are empty.
        if (!query.empty()) query.push_back('&');
        query += encode_query_component(key);
        query.push_back('=');
        query += encode_query_component(value);
    }
    return query;
}

}  // namespace tidebell
