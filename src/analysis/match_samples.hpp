// Anonymous matchmaking samples from the match log: for the newest decided battles only the class
// mix of both teams, the spread of the allied ratings, the outcome and a salted one-way key, whose
// salt is the installation's own number in "mm_salt".
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace tidebell {

// At most this many samples go into one batch, newest battle first.
inline constexpr std::size_t kMaxMatchSamples = 200;

// SipHash-1-3 (one compression round, three finalisation rounds) with both key words zero,
// 64-bit result.
std::uint64_t siphash13_zero_key(std::string_view bytes);

// The keyed hash behind the salt and the sample keys: SipHash-1-3 over the number as 8 bytes
// little-endian, the text's bytes and one byte 0xFF.
std::uint64_t hash_salted_key(std::uint64_t number, std::string_view text);

// The settings folder joined with "mm_salt".
std::filesystem::path mm_salt_path();

// The salt in a salt file's text: trimmed, one optional leading "+", then decimal digits that fit
// in 64 bits; none otherwise.
std::optional<std::uint64_t> parse_mm_salt(std::string_view text);

// The installation's salt: read from "mm_salt", or, when that is missing or unusable, made from
// `now_nanos` (nanoseconds since 1970) and the file's path and written there. A failed write is
// ignored: the new salt serves this call.
std::uint64_t settle_mm_salt(std::uint64_t now_nanos);
std::uint64_t settle_mm_salt();

// How many elements of the entry's class list under `list_key` ("ally_cls" or "enemy_cls") read
// as `code` ("BB", "CA", "CV", "DD" or "SS"); "CL" and "CRUISER" read as "CA", compared trimmed
// and in upper case.
int count_class_codes(const nlohmann::json& entry, std::string_view code,
                      std::string_view list_key);

// The batch {"region", "samples"} of the log's newest decided battles with at least 4 allied PR
// values, keyed with `salt`; none when no entry qualifies.
std::optional<nlohmann::json> match_samples_from_log(const std::vector<nlohmann::json>& log,
                                                     std::uint64_t salt);

// The batch for the match log with the installation's salt (made first when needed); none when
// no battle qualifies.
std::optional<nlohmann::json> build_match_samples();

}  // namespace tidebell
