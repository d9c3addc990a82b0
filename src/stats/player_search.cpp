/*
 * Finds the account id behind a roster name by trying several sources in a fixed order and
 * stopping at the first match. The query yields a base name, search terms and an ordered region
 * list; the two list searches try the terms in one region before moving to the next, and compare
 * names in a normalised form. SearchRun carries the query through the sources and gathers whether
 * a request went unanswered, which decides at the end how a miss is remembered. Results go into
 * the provider and steer later searches: a known id ends a search at once, and the last found
 * region is tried first.
 */
#include "stats/player_search.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <utility>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/circuit_breaker.hpp"
#include "net/http.hpp"
#include "net/query_string.hpp"
#include "players/player_row.hpp"
#include "players/stats_mapping.hpp"
#include "settings/settings.hpp"
#include "stats/brinedex_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr double kPublisherSearchMinTimeoutSecs = 12.0;
constexpr std::string_view kPublisherSearchLimit = "10";
constexpr std::string_view kServiceSearchLimit = "5";

// Calls `visit(code_point, bytes)` for every code point of the UTF-8 text; an invalid sequence
// comes as a negative code point with its bytes.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t at = 0;
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        // U8_NEXT moves `at` past the sequence, and by at least one byte for an ill-formed one, so
        // the loop ends. `start` has to be saved before it to cut out the bytes.
        U8_NEXT(s, at, length, c);
        visit(c,
              text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
}

bool is_white_space(UChar32 c) {
    // The sign is tested first because an invalid sequence arrives as a negative value, which has
    // no character properties to look up.
    return c >= 0 && u_isUWhiteSpace(c);
}

// The text with every run of characters that `drop` selects replaced by `with`.
template <typename Drop>
std::string replace_runs(std::string_view text, Drop drop, std::string_view with) {
    std::string out;
    bool in_run = false;
    for_each_code_point(text, [&](UChar32 c, std::string_view bytes) {
        if (drop(c)) {
            // The replacement is written at the first character of a run only: three blanks
            // between "Sea" and "Wolf" give "Sea_Wolf" for "_", and "SeaWolf" for an empty
            // replacement.
            if (!in_run) out += with;
            in_run = true;
            return;
        }
        in_run = false;
        // Copies the original bytes instead of encoding the code point again, so an invalid
        // sequence that `drop` leaves alone passes through unchanged.
        out += bytes;
    });
    return out;
}

// As first_match returns it, the id is at least 1 and the nickname is trimmed and not blank, since
// names_match refuses blank names.
struct Find {
    std::int64_t account_id = 0;
    std::string nickname;
};

// The first element of a search answer's list that is an object whose trimmed "nickname"
// matches the base name and whose "account_id" is at least 1.
std::optional<Find> first_match(const json& elements, std::string_view base) {
    for (const json& element : elements) {
        if (!element.is_object()) continue;
        auto nickname_member = element.find("nickname");
        std::string nickname;
        if (nickname_member != element.end() && nickname_member->is_string())
            nickname = std::string(trim_unicode(nickname_member->get<std::string>()));
        // A missing or non-text nickname is still empty here and so matches nothing; the element
        // is passed over.
        if (!names_match(nickname, base)) continue;
        auto id_member = element.find("account_id");
        if (id_member == element.end()) continue;
        std::optional<std::int64_t> account_id = json_as_i64_opt(*id_member);
        // An unreadable id or one below 1 does not end the search: a later element with a matching
        // name can still be taken.
        if (account_id && *account_id >= 1) return Find{*account_id, std::move(nickname)};
    }
    return std::nullopt;
}

// The account found is an answer for itself too: the statistics batch that follows a roster's
// resolution asks by the account ids it found, and those need no second search of the same name.
// An id already known keeps what it has.
void remember_account_as_itself(BrinedexProvider& provider, std::int64_t account_id,
                                const std::string& nickname, const std::string& region) {
    if (provider.known_account_id(account_id)) return;
    if (!nickname.empty()) provider.remember_nickname(account_id, nickname);
    if (!region.empty()) provider.remember_region(account_id, region);
    // Stored after the nickname and region, because a known id makes later callers skip the
    // search; whoever sees it should find the other two in place.
    provider.remember_account_id(account_id, account_id);
}

std::int64_t store_find(BrinedexProvider& provider, std::int64_t query_id, Find find,
                        const std::string& region) {
    // With equal ids the lines below store the same facts under the same key. This call has to
    // come before the nickname is moved away.
    if (find.account_id != query_id)
        remember_account_as_itself(provider, find.account_id, find.nickname, region);
    if (!find.nickname.empty()) provider.remember_nickname(query_id, std::move(find.nickname));
    if (!region.empty()) {
        provider.remember_region(query_id, region);
        // Puts this region at the head of the next search's list, ahead of the region that
        // search's own id range suggests.
        provider.set_last_found_region(region);
    }
    // Last for the same reason as in remember_account_as_itself: from here on the query id is
    // answered without a search.
    provider.remember_account_id(query_id, find.account_id);
    return find.account_id;
}

// What the sources of one search share: the query, its base name, and whether any request
// went unanswered.
struct SearchRun {
    BrinedexProvider& provider;
    std::int64_t query_id = 0;
    std::string base;
    // Once set it stays set: a single lost request among many makes a miss temporary instead of
    // final.
    bool unanswered = false;
};

// Regions form the outer loop and terms the inner one, so both spellings are tried in the
// likeliest region first. With regions "eu", "na" and "asia" and two terms, a complete miss costs
// six requests.
std::optional<std::int64_t> search_publisher_list(SearchRun& run,
                                                  const std::vector<std::string>& terms) {
    const std::string application_id(trim_unicode(resolve_wg_application_id()));
    // A skipped source leaves `unanswered` as it was, so a missing application id alone does not
    // make a miss temporary.
    if (application_id.empty()) return std::nullopt;
    const ServiceEndpoint endpoint = run.provider.service_endpoint();
    RequestOptions options;
    // The endpoint's setting can lengthen the wait but not shorten it below 12 s: 5 gives 12, 20
    // gives 20.
    options.timeout_secs = std::max(kPublisherSearchMinTimeoutSecs, endpoint.timeout_secs);
    options.breaker = &wargaming_stats_api_breaker();
    for (const std::string& region :
         search_region_list(run.provider.last_found_region(), run.query_id, endpoint.region)) {
        const std::string base_url = wg_api_base_url(region);
        for (const std::string& term : terms) {
            // Plain JSON headers: the statistics service's key never goes to the publisher.
            const HttpRequest request = new_json_request(
                base_url + "/wows/account/list/?" +
                build_query_string({{"application_id", application_id},
                                    {"search", term},
                                    {"type", "startswith"},
                                    {"limit", std::string(kPublisherSearchLimit)}}));
            JsonResponse answer = send_json(request, options);
            if (!answer.ok()) {
                // Joined with "or" so that a later failure of another kind cannot clear the flag.
                // The next term or region is still tried.
                run.unanswered = run.unanswered || answer.unanswered();
                run.provider.set_last_error_if_empty(answer.error);
                continue;
            }
            const json& value = *answer.value;
            // A successful call can still carry a refusal in its body. The object test must come
            // first, since `value` throws on other JSON types; a missing status becomes null,
            // which differs from "ok".
            if (!value.is_object() || value.value("status", json()) != "ok") continue;
            auto data = value.find("data");
            if (data == value.end() || !data->is_array()) continue;
            // The request asks for names that start with the term, so longer ones come back too: a
            // search for "Sea_Wolf" may list "Sea_Wolf_2", which first_match rejects.
            if (auto find = first_match(*data, run.base))
                return store_find(run.provider, run.query_id, std::move(*find), region);
        }
    }
    return std::nullopt;
}

// The same walk as search_publisher_list, with the list under "results" and failures kept out of
// the last-error text. The region list is built afresh, so it reflects the last found region at
// this moment.
std::optional<std::int64_t> search_service(SearchRun& run, const std::vector<std::string>& terms) {
    const ServiceEndpoint endpoint = run.provider.service_endpoint();
    for (const std::string& region :
         search_region_list(run.provider.last_found_region(), run.query_id, endpoint.region)) {
        for (const std::string& term : terms) {
            JsonResponse answer = send_service_request(
                endpoint,
                service_request(endpoint, "/wg/search/players?" +
                                              build_query_string(
                                                  {{"q", term},
                                                   {"region", region},
                                                   {"limit", std::string(kServiceSearchLimit)}})),
                RequestProfile{});
            if (!answer.ok()) {
                run.unanswered = run.unanswered || answer.unanswered();
                continue;
            }
            const json& value = *answer.value;
            if (!value.is_object()) continue;
            auto results = value.find("results");
            if (results == value.end() || !results->is_array()) continue;
            if (auto find = first_match(*results, run.base))
                return store_find(run.provider, run.query_id, std::move(*find), region);
        }
    }
    return std::nullopt;
}

// The one source that can work without a name. It accepts an answer only when that gives a
// nickname and an account id different from the query id; an echo of the same id counts as not
// found.
std::optional<std::int64_t> look_up_by_id(SearchRun& run, std::string_view trimmed_name) {
    const ServiceEndpoint endpoint = run.provider.service_endpoint();
    JsonResponse answer = send_service_request(
        endpoint, service_request(endpoint, "/wg/player/lookup/" + std::to_string(run.query_id)),
        RequestProfile{});
    if (answer.unanswered()) run.unanswered = true;
    // A refusal arrives as a failed call that still carries the object.
    if (!answer.value || !answer.value->is_object()) return std::nullopt;
    const json& value = *answer.value;
    auto error = value.find("error");
    // An "error" member that is present but not truthy does not refuse the answer.
    if (error != value.end() && is_truthy(*error)) return std::nullopt;

    std::string nickname;
    if (auto it = value.find("nickname"); it != value.end() && it->is_string())
        nickname = std::string(trim_unicode(it->get<std::string>()));
    std::string region;
    if (auto it = value.find("region"); it != value.end() && it->is_string())
        region = unicode_lower(trim_unicode(it->get<std::string>()));
    std::optional<std::int64_t> found;
    // "account_id" is read only when "accountId" is absent. An "accountId" that is present but
    // unreadable does not fall through to it; the query id stands in below.
    if (auto it = value.find("accountId"); it != value.end()) {
        found = json_as_i64_opt(*it);
    } else if (auto other = value.find("account_id"); other != value.end()) {
        found = json_as_i64_opt(*other);
    }
    const std::int64_t account_id = found && *found != 0 ? *found : run.query_id;

    // For query id 12 and an answer with "accountId" 0, the line above yields 12, which equals the
    // query id, so nothing is found.
    if (account_id < 1 || account_id == run.query_id || nickname.empty()) return std::nullopt;
    // A name the caller gave has to agree with the answer; without one the id alone decides.
    if (!trimmed_name.empty() && !names_match(nickname, trimmed_name)) return std::nullopt;
    // Comes before the nickname is moved away. Unlike store_find, this path leaves the last found
    // region unchanged.
    remember_account_as_itself(run.provider, account_id, nickname, region);
    run.provider.remember_nickname(run.query_id, std::move(nickname));
    if (!region.empty()) run.provider.remember_region(run.query_id, std::move(region));
    run.provider.remember_account_id(run.query_id, account_id);
    return account_id;
}

}  // namespace

// --- Name rules -------------------------------------------------------------------------------

std::string strip_clan_tag(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.size() >= 2 && trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        // A tag needs at least one character inside the brackets: "[ABC] Sea Wolf" has its "]" at
        // 4 and gives "Sea Wolf", while "[] Wolf" has it at 1 and stays whole. "[ABC]" alone also
        // stays, because nothing would be left.
        if (close != std::string_view::npos && close > 1) {
            const std::string_view rest = trim_unicode(trimmed.substr(close + 1));
            if (!rest.empty()) return std::string(rest);
        }
    }
    return std::string(trimmed);
}

std::string normalize_player_name(std::string_view name) {
    // The tag goes first, while its brackets and the blank after it are still there: "[ABC]
    // Sea_Wolf" becomes "Sea_Wolf" and then "seawolf", the same as for "sea wolf".
    const std::string stripped = strip_clan_tag(name);
    return unicode_lower(replace_runs(
        stripped, [](UChar32 c) { return c == '_' || is_white_space(c); }, ""));
}

bool names_match(std::string_view a, std::string_view b) {
    // Without this test two blank names would both normalise to the empty text and count as a
    // match.
    if (trim_unicode(a).empty() || trim_unicode(b).empty()) return false;
    return normalize_player_name(a) == normalize_player_name(b);
}

void add_search_term(std::vector<std::string>& terms, std::set<std::string>& taken,
                     std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) return;
    // The insertion is both test and record. The set holds lower-case forms, while the list keeps
    // the spelling first given.
    if (!taken.insert(unicode_lower(trimmed)).second) return;
    terms.emplace_back(trimmed);
}

std::vector<std::string> search_terms(std::string_view name) {
    const std::string base = strip_clan_tag(name);
    std::vector<std::string> terms;
    if (base.empty()) return terms;
    std::set<std::string> taken;
    add_search_term(terms, taken, replace_runs(base, is_white_space, "_"));
    // "Sea Wolf" gives only "Sea_Wolf". "SeaWolf" gives the same text twice and the second is
    // dropped. Two terms arise only when the name holds other white space, such as a no-break
    // space, and no plain blank.
    if (base.find(' ') == std::string::npos) add_search_term(terms, taken, base);
    return terms;
}

// --- Region order -----------------------------------------------------------------------------

std::vector<std::string> search_region_list(std::string_view last_found, std::int64_t query_id,
                                            std::string_view default_region) {
    std::vector<std::string> regions;
    // Keeps the first place a region earns: with last found "na", an id in the "eu" range and
    // default "eu", the list is "na", "eu", "asia".
    auto add = [&regions](std::string_view region) {
        if (std::find(regions.begin(), regions.end(), region) == regions.end())
            regions.emplace_back(region);
    };
    if (!last_found.empty()) add(last_found);
    if (auto by_range = region_from_account_id(query_id)) add(*by_range);
    add(default_region);
    for (std::string_view region : {"eu", "na", "asia"})
        add(region);
    return regions;
}

// --- The search -------------------------------------------------------------------------------

std::int64_t search_players(BrinedexProvider& provider, const PlayerQuery& query) {
    const std::int64_t query_id = query.account_id;
    // Covers remembered misses too: they are stored as the query id pointing to itself, so they
    // come back from here without a request.
    if (auto known = provider.known_account_id(query_id)) return *known;

    const std::string_view name = trim_unicode(query.name);
    // A bot is recorded under its own id at once, so none of the sources is asked about it.
    if (is_bot_name(name)) {
        provider.remember_account_id(query_id, query_id);
        return query_id;
    }

    SearchRun run{provider, query_id, strip_clan_tag(name)};
    if (!name.empty()) {
        const std::vector<std::string> terms = search_terms(name);
        if (auto found = search_publisher_list(run, terms)) return *found;
        if (auto found = search_service(run, terms)) return *found;
    }
    // Runs for a blank name as well, where it is the only source tried; an id below 1 cannot be
    // looked up.
    if (query_id >= 1) {
        if (auto found = look_up_by_id(run, name)) return *found;
    }
    // A search cut short by the network is tried again after a while; one that was answered
    // and found nothing is final for the run.
    if (run.unanswered) {
        provider.remember_unanswered_search(query_id);
    } else {
        provider.remember_account_id(query_id, query_id);
    }
    return query_id;
}

// Answers 0 for an id below 1, without a search or anything remembered, and the query id itself
// when the search finds nothing.
std::int64_t BrinedexProvider::resolve_account_id(std::int64_t query_id,
                                                  const std::string& nickname) {
    if (query_id < 1) return 0;
    if (auto known = known_account_id(query_id)) return *known;
    return search_players(*this, PlayerQuery{nickname, query_id, 0});
}

}  // namespace tidebell
