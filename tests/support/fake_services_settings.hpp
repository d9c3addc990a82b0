// A settings folder pointed at the fake services for as long as the object lives: the statistics
// service ("BRINEDEX_API_URL") and the publisher's sign-in proxy ("TIDEBELL_WG_PROXY_URL"), with no
// sign-in session cached from an earlier test, neither at the start nor after the end.
#pragma once

#include "fake_services/fake_stats_service.hpp"
#include "support/env_guard.hpp"

namespace tidebell::testing {

class FakeServicesSettings {
  public:
    FakeServicesSettings(TempSettings& settings, const FakeStatsService& fake);
    ~FakeServicesSettings();
    FakeServicesSettings(const FakeServicesSettings&) = delete;
    FakeServicesSettings& operator=(const FakeServicesSettings&) = delete;
};

}  // namespace tidebell::testing
