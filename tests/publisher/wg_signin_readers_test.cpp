/*
 * Runs tables of inputs and expected results through the functions that read loose sign-in data:
 * JSON numbers and texts, expiry times, region words, query strings, error answers and OpenID
 * addresses. No server, settings or clock is involved; where time matters it is passed in as a
 * fixed number. Most checks append the input to the failure message, since many rows share one
 * line of code. The rule running through the tables is that unreadable input yields an empty value
 * or a default.
 */
#include <gtest/gtest.h>

#include "core/lenient_json.hpp"
#include "core/region.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_login.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

TEST(SignInReaders, WholeNumbersTextsAndExpiries) {
    // Each value goes through two readers. The lenient one takes anything with a numeric meaning,
    // the strict one only integers and text that spells an integer.
    struct Case {
        json value;
        std::optional<std::int64_t> number;  // json_number_i64
        std::optional<std::int64_t> strict;  // json_integer_or_text
    };
    // The lenient reader cuts towards zero, so -12.9 gives -12 and not -13, and accepts exponents:
    // "1e3" is 1000. Text beyond 64 bits is clamped to the largest value there, while the strict
    // reader rejects it. Trailing characters, as in "12x", make the whole text unreadable for
    // both.
    const Case cases[] = {
        {true, 1, std::nullopt},
        {12.9, 12, std::nullopt},
        {-12.9, -12, std::nullopt},
        {2.0, 2, std::nullopt},  // a float never counts as a strict integer
        {" 77 ", 77, 77},
        {"+5", 5, 5},
        {"1e3", 1000, std::nullopt},
        {"80.9", 80, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12x", std::nullopt, std::nullopt},
        {"99999999999999999999", 9223372036854775807LL, std::nullopt},
        {json::object(), std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_number_i64(c.value), c.number) << c.value;
        // Folds unreadable into 0, so a caller of this form cannot tell it from a real 0.
        EXPECT_EQ(json_i64_or_zero(c.value), c.number.value_or(0)) << c.value;
        EXPECT_EQ(json_integer_or_text(c.value), c.strict) << c.value;
    }
    EXPECT_EQ(json_number_f64("1234.5"), 1234.5);
    EXPECT_EQ(json_number_f64(true), 1.0);
    EXPECT_EQ(json_number_f64(nullptr), std::nullopt);
    EXPECT_EQ(json_field_or_null(json{{"a", 1}}, "b"), nullptr);

    // False and zero read as empty text, just like null, so a code of 0 counts as no code. Other
    // values keep their JSON spelling, and strings are trimmed.
    const struct {
        json value;
        const char* text;
    } texts[] = {{nullptr, ""}, {false, ""},    {0, ""},
                 {0.0, ""},     {true, "true"}, {407, "407"},
                 {1.5, "1.5"},  {" ok ", "ok"}, {json::array({1}), "[1]"}};
    for (const auto& t : texts)
        EXPECT_EQ(json_value_text(t.value), t.text) << t.value;

    // Small values are durations and are added to now; large ones are already points in time.
    // 1'700'000'000 lies before now and is still returned unchanged, not added.
    const std::int64_t now = 1'750'000'000;
    EXPECT_EQ(expires_at_from_json(3600, now), now + 3600);
    EXPECT_EQ(expires_at_from_json("86400", now), now + 86400);
    EXPECT_EQ(expires_at_from_json(1'700'000'000, now), 1'700'000'000);
    EXPECT_EQ(expires_at_from_json("1.8e9", now), 1'800'000'000);
    // 0 is the result for everything that gives no usable expiry, negative numbers included.
    for (const json& none : {json(-5), json(0), json(nullptr), json("word")}) {
        EXPECT_EQ(expires_at_from_json(none, now), 0) << none;
    }
}

TEST(SignInReaders, RegionWords) {
    // Words are trimmed and compared without case. Whatever is not recognised, such as "com" or
    // nothing at all, falls to "eu".
    const std::pair<const char*, const char*> cases[] = {
        {" Asia ", "asia"}, {"SG", "asia"},   {"sea", "asia"}, {"NA", "na"},
        {"us", "na"},       {"europe", "eu"}, {"", "eu"},      {"com", "eu"}};
    for (const auto& [word, region] : cases)
        EXPECT_EQ(normalize_region(word), region) << word;
}

TEST(SignInEncoding, PercentDecodeAndQueries) {
    // Broken escapes stay as written, so "%41%" decodes its first part and keeps the last sign.
    // Bytes that are not valid UTF-8, here FF, become the replacement character U+FFFD.
    const std::pair<const char*, const char*> decoded[] = {
        {"%zz", "%zz"},         {"a%2", "a%2"},          {"%2B", "+"},  {"+", " "},
        {"%C3%A9", "\xC3\xA9"}, {"%FF", "\xEF\xBF\xBD"}, {"%41%", "A%"}};
    for (const auto& [in, out] : decoded)
        EXPECT_EQ(percent_decode(in), out) << in;

    // For each name the first value that is not blank wins: a stays "1" despite the later "2",
    // while "d=" is passed over and d becomes "4". Leading question marks, empty pairs and the
    // bare "c" are dropped.
    EXPECT_EQ(parse_query("??a=1&&b=%20x&c&d=&a=2&d=4"),
              (QueryParams{{"a", "1"}, {"b", " x"}, {"d", "4"}}));
    EXPECT_EQ(parse_query("access_token=&access_token=T1&access_token=T2"),
              (QueryParams{{"access_token", "T1"}}));
    EXPECT_TRUE(parse_query("word").empty());

    EXPECT_EQ(form_encode({{"redirect_uri", "http://127.0.0.1:47821/wg/callback"}}),
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A47821%2Fwg%2Fcallback");
    // Pairs keep the order given and a blank value keeps its "=". A blank becomes %20, not "+",
    // although percent_decode reads both as a blank.
    EXPECT_EQ(form_encode({{"z", "a b"}, {"a", ""}, {"k", "\xC3\xA9~"}}), "z=a%20b&a=&k=%C3%A9~");
}

TEST(SignInEncoding, PublisherErrorTexts) {
    // The code goes in brackets after the message, or stands alone when the message is empty. An
    // error member that is no object, or an answer that is an array, gives the fallback instead of
    // throwing.
    const struct {
        json answer;
        const char* text;
    } cases[] = {
        {{{"error", {{"message", "M"}, {"code", 407}}}}, "M (407)"},
        {{{"error", {{"message", "M"}}}}, "M"},
        {{{"error", {{"message", ""}, {"code", 402}}}}, "402"},
        {{{"error", json::object()}}, "fallback"},
        {{{"error", "text"}}, "fallback"},
        {json::array(), "fallback"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wg_error_text(c.answer, "fallback"), c.text) << c.answer;
}

TEST(OpenIdIdentity, LastPathSegment) {
    // The last segment splits at its first dash, so "12345-Ka-pi" gives 12345 and "Ka-pi". In
    // "Kapitan-12345" the part before the dash is no number: the id is 0, but the rest is still
    // returned as the nickname. Callers must therefore test the id, not the nickname.
    const struct {
        const char* claimed;
        std::int64_t id;
        const char* nickname;
    } cases[] = {
        {"https://eu.wargaming.net/id/12345-Kapitan/", 12345, "Kapitan"},
        {"https://eu.wargaming.net/id/12345-Kapitan", 12345, "Kapitan"},
        {"https://eu.wargaming.net/id/12345-Ka-pi/", 12345, "Ka-pi"},
        {"https://eu.wargaming.net/id/12345", 12345, ""},
        {"https://eu.wargaming.net/id/Kapitan-12345/", 0, "12345"},
        {"https://eu.wargaming.net", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const auto [id, nickname] = parse_openid_identity(c.claimed);
        EXPECT_EQ(id, c.id) << c.claimed;
        EXPECT_EQ(nickname, c.nickname) << c.claimed;
    }
}

TEST(OpenIdIdentity, EndpointOnlyFromAnExactAccountSiteHost) {
    const std::string eu = "https://eu.wargaming.net/id/openid/";
    const std::string na = "https://na.wargaming.net/id/openid/";
    // op_endpoint is tried first, then claimed_id, then the EU address. A candidate counts only
    // with https and a host that matches in full, so a known name used as a prefix of a longer
    // host or inside the path is not enough. openid.identity is not consulted: its "na" row still
    // ends at EU.
    const struct {
        QueryParams params;
        std::string endpoint;
    } cases[] = {
        {{{"openid.op_endpoint", "https://na.wargaming.net/id/openid/"}}, na},
        {{{"openid.op_endpoint", "http://na.wargaming.net/id/openid/"}}, eu},
        {{{"openid.op_endpoint", "https://na.wargaming.net.evil.example/id/openid/"}}, eu},
        {{{"openid.op_endpoint", "https://evil.example/na.wargaming.net/"}}, eu},
        {{{"openid.claimed_id", "https://na.wargaming.net/id/1-A/"}}, na},
        {{{"openid.claimed_id", "https://asia.wargaming.net/id/1-A/"},
          {"openid.op_endpoint", "https://x.example/"}},
         "https://asia.wargaming.net/id/openid/"},
        {{{"openid.identity", "https://na.wargaming.net/id/1-A/"}}, eu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openid_verify_endpoint(c.params), c.endpoint);
}

}  // namespace
}  // namespace tidebell
