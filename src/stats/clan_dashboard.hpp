// The statistics service's clan operations: clans by tags ("/api/monitor/clans") with one
// placeholder entry per tag whenever the service cannot answer, the small provider that lends
// only that operation to the clan code, and the clan dashboard ("/api/monitor/clans/<tag>/
// dashboard") with its sample fallback, completion and 300 s cache. The two provider methods
// `BrinedexProvider::clans_by_tags` and `::clan_dashboard` are defined here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clan/clan_dashboard_ops.hpp"
#include "players/clan_records.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// A provider that answers only clans by tags, for one dashboard completion. It checks the
// service's health afresh on every call.
class ClanLookupProvider : public StatsProvider {
  public:
    explicit ClanLookupProvider(ServiceEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
    ClanEntryMap clans_by_tags(const std::vector<std::string>& tags,
                               const std::string& region) override;

  private:
    const ServiceEndpoint endpoint_;
};

// The clans request: trimmed non-blank tags (order and repeats kept); nothing sent for none;
// placeholders when unhealthy, on failure and for an answer with a truthy "error". Short class,
// "brinedex" breaker.
ClanEntryMap fetch_clans_by_tags(const ServiceEndpoint& endpoint, bool unhealthy,
                                 const std::vector<std::string>& tags, const std::string& region);

// The record's Alpha and Bravo rows completed through a lent ClanLookupProvider and the web
// sources; kept in the dashboard cache under `key` when it carries no error.
ClanStats complete_clan_dashboard(BrinedexProvider& provider, ClanStats stats,
                                  const std::string& key);

// Lends the provider's three answers to the clan dashboard builder: the signed-in player's
// statistics, the clan's dashboard and the clan of an account. Without a provider the builder
// goes on without them.
void lend_provider_to_dashboard(ClanDashboardInputs& inputs, StatsProvider* provider);

}  // namespace tidebell
