/*
 * Turns the match log into an anonymous batch of samples and supplies the hash and the salt that
 * hide each battle's key. build_match_samples settles the salt first, then match_samples_from_log
 * walks the log from its end, drops entries it cannot use and hashes the key of each one it keeps.
 * The salt lives in a file and is reused between runs, so the same battle gets the same sourceKey
 * in every batch while that file stays readable. The byte order and the steps of the hash are
 * therefore fixed: a change to either gives known battles new keys.
 */
#include "analysis/match_samples.hpp"

#include <fmt/format.h>

#include <bit>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>

#include "battlelog/match_log.hpp"
#include "core/files.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A salt file is at most 20 digits; anything much larger is not ours and not read.
constexpr std::size_t kMaxSaltFileBytes = 4096;

// Running state of one hash. The start words sit in the member initialisers, so each hash needs a
// fresh object.
struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ull;
    std::uint64_t v1 = 0x646f72616e646f6dull;
    std::uint64_t v2 = 0x6c7967656e657261ull;
    std::uint64_t v3 = 0x7465646279746573ull;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // The word goes into v3 before the round and into v0 after it; both halves are part of
    // SipHash, and swapping them changes every result.
    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// Builds the word byte by byte, so the result does not depend on the machine's byte order: bytes
// 01 02 give 0x0201. n may be 0, which gives 0, and must not exceed 8, or the shift would pass the
// width of the word.
std::uint64_t load_le64(const unsigned char* p, std::size_t n) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i)
        word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return word;
}

// The class code an element of a class list reads as, or empty.
std::string_view class_code(const json& element) {
    if (!element.is_string()) return {};
    std::string upper(trim_unicode(element.get_ref<const std::string&>()));
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "CA" || upper == "CL" || upper == "CRUISER") return "CA";
    // The returned view points at one of these literals and not at the local string, so it stays
    // valid after the return.
    for (std::string_view code : {"BB", "DD", "CV", "SS"}) {
        if (upper == code) return code;
    }
    return {};
}

const char* spread_label(SkillSpread spread) {
    switch (spread) {
        case SkillSpread::Even:
            return "even";
        case SkillSpread::Mixed:
            return "mixed";
        case SkillSpread::Polarised:
            return "polarised";
    }
    return "even";
}

}  // namespace

std::uint64_t siphash13_zero_key(std::string_view bytes) {
    SipState state;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = bytes.size();
    std::size_t whole = length - length % 8;
    for (std::size_t i = 0; i < whole; i += 8)
        state.absorb(load_le64(data + i, 8));
    // The tail holds at most 7 bytes, which leaves the top byte free for the length. For 25 bytes,
    // three whole words are absorbed, then one word with the last byte at the bottom and 25 at the
    // top.
    std::uint64_t last = load_le64(data + whole, length - whole);
    last |= static_cast<std::uint64_t>(length & 0xff) << 56;
    state.absorb(last);
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::uint64_t hash_salted_key(std::uint64_t number, std::string_view text) {
    std::string bytes;
    bytes.reserve(8 + text.size() + 1);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xff));
    bytes.append(text);
    // 0xFF cannot occur in valid UTF-8, so it marks the end of such a text unambiguously.
    bytes.push_back(static_cast<char>(0xff));
    return siphash13_zero_key(bytes);
}

fs::path mm_salt_path() {
    return config_dir() / "mm_salt";
}

std::optional<std::uint64_t> parse_mm_salt(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    text = trim_unicode(text);
    // The sign is removed after trimming and only once, so "+ 5" and "++5" both fail at the digit
    // check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next
        // digit 5 still fits and gives the 64-bit maximum, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t settle_mm_salt(std::uint64_t now_nanos) {
    // Two callers that both find no salt must not make two different ones.
    static std::mutex salt_lock;
    // Held over both the read and the write, so a second thread finds the salt the first one
    // stored. It does not cover other processes.
    std::lock_guard guard(salt_lock);
    fs::path path = mm_salt_path();
    if (FileRead read = read_file_capped(path, kMaxSaltFileBytes); read.ok()) {
        if (auto salt = parse_mm_salt(read.bytes)) return *salt;
    }
    std::uint64_t salt = hash_salted_key(now_nanos, utf8_lossy(path.string()));
    write_file_atomic(path, std::to_string(salt));
    return salt;
}

std::uint64_t settle_mm_salt() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which is passed on as 0.
    return settle_mm_salt(nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0);
}

// The code must be given in its normalised form: "CL" would count nothing, because such elements
// read as "CA", and an empty code would count the elements that read as no class.
int count_class_codes(const json& entry, std::string_view code, std::string_view list_key) {
    if (!entry.is_object()) return 0;
    auto list = entry.find(list_key);
    if (list == entry.end() || !list->is_array()) return 0;
    int count = 0;
    for (const auto& element : *list) {
        if (class_code(element) == code) ++count;
    }
    return count;
}

std::optional<json> match_samples_from_log(const std::vector<json>& log, std::uint64_t salt) {
    std::string region;
    json samples = json::array();
    // The limit counts accepted samples, so skipped entries do not use up places in the batch.
    for (auto it = log.rbegin(); it != log.rend() && samples.size() < kMaxMatchSamples; ++it) {
        const json& entry = *it;
        if (!entry.is_object()) continue;
        auto outcome = entry.find("outcome");
        if (outcome == entry.end() || !outcome->is_boolean()) continue;
        auto key = entry.find("key");
        if (key == entry.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
            continue;
        }
        auto ally_pr = entry.find("ally_pr");
        // A missing rating list is treated as an empty one, and an entry without a spread is left
        // out.
        auto spread =
            skill_spread(ally_pr == entry.end() ? std::vector<double>() : json_numbers(*ally_pr));
        if (!spread) continue;

        // The batch has one region, taken from the newest accepted entry that has a non-empty one.
        // Entries skipped above do not contribute.
        if (region.empty()) {
            auto entry_region = entry.find("region");
            if (entry_region != entry.end() && entry_region->is_string()) {
                region = entry_region->get<std::string>();
            }
        }
        json sample = json::object();
        for (const char* code : {"BB", "CA", "CV", "DD", "SS"}) {
            int count = count_class_codes(entry, code, "ally_cls") +
                        count_class_codes(entry, code, "enemy_cls");
            sample[ascii_lower(code)] = count;
        }
        sample["skillBucket"] = spread_label(*spread);
        // Padded to 16 hex digits so that keys have one length: 0x2a becomes "mm000000000000002a".
        sample["sourceKey"] =
            fmt::format("mm{:016x}", hash_salted_key(salt, key->get_ref<const std::string&>()));
        sample["won"] = outcome->get<bool>();
        samples.push_back(std::move(sample));
    }
    if (samples.empty()) return std::nullopt;
    return json{{"region", region}, {"samples", std::move(samples)}};
}

std::optional<json> build_match_samples() {
    std::uint64_t salt = settle_mm_salt();
    return match_samples_from_log(read_match_log(), salt);
}

}  // namespace tidebell
