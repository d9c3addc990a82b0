/*
 * Drops the cached sign-in session at both ends of the object's life; the variables it sets are
 * restored by the settings' own guard.
 */
#include "support/fake_services_settings.hpp"

#include "publisher/wg_auth.hpp"

namespace tidebell::testing {

FakeServicesSettings::FakeServicesSettings(TempSettings& settings, const FakeStatsService& fake) {
    clear_cached_wg_session();
    settings.env().set("BRINEDEX_API_URL", fake.base_url());
    settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
}

FakeServicesSettings::~FakeServicesSettings() {
    clear_cached_wg_session();
}

}  // namespace tidebell::testing
