// URL query texts built from key-value pairs, every key and value percent-encoded, so that no
// outside text (a player name, a clan tag) can add a parameter or end the query.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidebell {

using QueryPair = std::pair<std::string, std::string>;  // key, value
using QueryPairs = std::vector<QueryPair>;

// The text encoded for a URL query, byte by byte over its UTF-8 form: ASCII letters, digits and
// "-", ".", "_", "~" stay; a blank becomes "+"; every other byte becomes "%" and two upper-case
// hexadecimal digits. "a b&c" gives "a+b%26c", "é" gives "%C3%A9".
std::string encode_query_component(std::string_view text);

// The text encoded as one URL path segment: like encode_query_component, except that a blank
// becomes "%20" (so "/" and "?" can never leave the segment). "A B/C" gives "A%20B%2FC".
std::string encode_path_segment(std::string_view text);

// key=value pairs, each side encoded, joined by "&" in the given order.
std::string build_query_string(const QueryPairs& pairs);

}  // namespace tidebell
