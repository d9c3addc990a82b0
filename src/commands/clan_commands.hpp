// The Clan tab's command: the dashboard of the user's own clan, answered at once from the 60 s
// result cache (with the clan's publisher data merged in on every call) or with a loading answer
// while one dashboard job per clan and region builds it. The clan's publisher data has its own
// job and a six-hour cache, shared with the builder.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "clan/clan_dashboard_ops.hpp"
#include "commands/api_state.hpp"
#include "commands/command_runner.hpp"

namespace tidebell {

// The dashboard under "clan_dashboard:<tag>:<region>", with tag and region worked out from the
// arguments, the battle, the sign-in and the "clan_tag" setting. Demo mode answers the sample
// clan without touching the caches or the job queue. Never fails.
nlohmann::json get_clan_dashboard(const std::shared_ptr<ApiState>& state, std::string_view clan_tag,
                                  std::string_view region);

// The clan's publisher data under "<TAG>:<region>" when cached and not empty; otherwise none,
// with one clan-statistics job queued for the key.
std::optional<nlohmann::json> request_clan_stats(const std::shared_ptr<ApiState>& state,
                                                 std::string_view tag, std::string_view region);

// The dashboard job's work: queues the sign-in refresh outside battles, then builds the
// dashboard of the tag and region the command resolved (a blank tag is looked up).
nlohmann::json clan_dashboard_job(const std::shared_ptr<ApiState>& state,
                                  const std::string& clan_tag, const std::string& region);

// The clan-statistics job: fetches the clan's publisher data and keeps it six hours when there
// is any; the key is released either way.
void clan_stats_job(ApiState& state, const std::string& tag, const std::string& region,
                    const std::string& key);

}  // namespace tidebell
