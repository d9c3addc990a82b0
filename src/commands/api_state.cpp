#include "commands/api_state.hpp"

#include <array>

#include "clan/clan_dashboard_ops.hpp"
#include "commands/command_runner.hpp"
#include "core/crash_log.hpp"
#include "core/failure.hpp"
#include "monitor/battle_reader.hpp"

namespace tidebell {

ApiState::ApiState(std::shared_ptr<BattleReader> monitor, JobSender job_queue, CacheClock clock)
    : toasts(clock),
      monitor(std::move(monitor)),
      job_queue(std::move(job_queue)),
      patch_selftest({{"running", false}, {"done", false}}),
      result_cache(kResultCacheTtl, clock),
      standings_cache(kStandingsCacheTtl, clock),
      clan_stats_cache(kClanStatsCacheTtl, clock) {}

JobSender bg_pool_sender() {
    return [](BackgroundJob job) { return bg_worker_pool()->send(std::move(job)); };
}

std::shared_ptr<ApiState> api_state_new(std::shared_ptr<BattleReader> monitor, JobSender job_queue,
                                        CacheClock clock) {
    return std::make_shared<ApiState>(std::move(monitor), std::move(job_queue), std::move(clock));
}

bool claim_key(KeySet& set, const std::string& key) {
    std::lock_guard guard(set.lock);
    return set.keys.insert(key).second;
}

void release_key(KeySet& set, const std::string& key) {
    std::lock_guard guard(set.lock);
    set.keys.erase(key);
}

std::optional<nlohmann::json> cached_result(ApiState& state, const std::string& key) {
    auto value = ttl_cache_get(state.result_cache, key);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

nlohmann::json loading_answer(std::string_view kind,
                              const std::vector<std::pair<std::string, nlohmann::json>>& extras) {
    nlohmann::json answer = {{"loading", true}, {"kind", kind}};
    for (const auto& [key, value] : extras)
        answer[key] = value;
    return answer;
}

namespace {

nlohmann::json generic_failure_answer(std::string_view key, std::string_view text) {
    return {{"loading", false},
            {"error", "Could not load " + std::string(key) + ": " + std::string(text)}};
}

// Job kinds whose failure answer is their own; the key's prefix selects the entry. Features add
// their rows here.
struct OwnFailureAnswer {
    std::string_view key_prefix;
    nlohmann::json (*answer)(std::string_view key, std::string_view text);
};

// The replay readers' answers carry "ready" true, so the window stops asking: without it the
// chat window and the player detail would queue a fresh upload of up to 25 MiB every minute.
nlohmann::json replay_reader_failure(std::string_view key, std::string_view text,
                                     std::string_view answer_key) {
    return {{"error", "Could not load " + std::string(key) + ": " + std::string(text)},
            {"loading", false},
            {"ready", true},
            {std::string(answer_key), nlohmann::json::array()}};
}

// A failed dashboard still shows its clan: the sample dashboard of the key's tag, the failure
// as its error and the signed-in player's overview; a key without a tag fails plainly.
nlohmann::json clan_dashboard_failure(std::string_view key, std::string_view text) {
    if (auto answer = clan_dashboard_job_failure(key, text, clan_sign_in(sign_in_summary())))
        return std::move(*answer);
    return generic_failure_answer(key, text);
}

constexpr std::array<OwnFailureAnswer, 3> kOwnFailureAnswers{{
    {"replay_chat:",
     [](std::string_view key, std::string_view text) {
         return replay_reader_failure(key, text, "chat");
     }},
    {"replay_builds:",
     [](std::string_view key, std::string_view text) {
         return replay_reader_failure(key, text, "builds");
     }},
    {kClanDashboardKeyPrefix, clan_dashboard_failure},
}};

}  // namespace

nlohmann::json job_failure_answer(std::string_view key, std::string_view text) {
    for (const OwnFailureAnswer& own : kOwnFailureAnswers)
        if (key.starts_with(own.key_prefix)) return own.answer(key, text);
    return generic_failure_answer(key, text);
}

void finish_job(ApiState& state, const std::string& key, nlohmann::json result) {
    const bool storable =
        result.is_object() && !(result.contains("loading") && result["loading"].is_boolean() &&
                                result["loading"].get<bool>());
    if (storable) ttl_cache_insert(state.result_cache, key, std::move(result));
    release_key(state.jobs_in_flight, key);
}

namespace {

// A job that failed, or could not be handed over, answers its failure until the entry expires,
// and its key is free for the next request after that.
void fail_job(ApiState& state, const std::string& key, std::string_view text) {
    ttl_cache_insert(state.result_cache, key, job_failure_answer(key, text));
    release_key(state.jobs_in_flight, key);
}

}  // namespace

void run_job(ApiState& state, const std::string& key, const JobWork& work) {
    nlohmann::json result;
    try {
        result = work();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        record_failure(failure);
        const std::string text = panic_message(failure);
        log_error("api", "feature fetch " + key + ": " + text);
        fail_job(state, key, text);
        return;
    }
    finish_job(state, key, std::move(result));
}

bool start_job_once(const std::shared_ptr<ApiState>& state, const std::string& key, JobWork work) {
    if (!claim_key(state->jobs_in_flight, key)) return false;
    const std::string error =
        state->job_queue([state, key, work = std::move(work)] { run_job(*state, key, work); });
    if (error.empty()) return true;
    log_error("background_worker", "submit failed: " + error);
    fail_job(*state, key, "submit failed: " + error);
    return false;
}

bool demo_on(const ApiState& state) {
    return state.monitor && state.monitor->demo.load();
}

}  // namespace tidebell
