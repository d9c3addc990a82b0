// A fake of the statistics service and the publisher's public API on 127.0.0.1, answering from
// one world (fake_stats_world.hpp) every request the statistics client makes: health, players
// (with not-indexed lists), preload, expected values, player search, look-up by id, the
// publisher data and clan of one account, "/api/players" by GET and POST; and under the path
// prefix "/wgapi/<region>" (what TIDEBELL_WG_PROXY_URL points at) the publisher's account list,
// account information, clan membership, clan search, clan information and ship statistics, in
// the publisher's {"status", "meta", "data"} envelope with its errors as 200 answers. Also the
// clan look-ups: standings by tags, the dashboard, the relay's clan record and, under
// "/clans", the clans site's claninfo; the clan-battle ladder, games and end screens; and under
// "/vortex" the publisher's ship encyclopedia with the ships' contour pictures.
//
// Tests override single routes through http() (later routes win); reset() takes the overrides
// back. Requests carry no credentials the fake checks.
#pragma once

#include <string>
#include <string_view>

#include "fake_services/fake_http_service.hpp"
#include "fake_services/fake_stats_world.hpp"

namespace tidebell::testing {

// The path the publisher's API lives under; a region segment follows.
inline constexpr std::string_view kFakeWgApiPrefix = "/wgapi";
// The path the publisher's profile service lives under: the encyclopedia of the world's ships,
// and their contour pictures under "/icons/".
inline constexpr std::string_view kFakeEncyclopediaPrefix = "/vortex";
// The path the publisher's clans site lives under (one site for every region).
inline constexpr std::string_view kFakeClansSitePrefix = "/clans";

class FakeStatsService {
  public:
    explicit FakeStatsService(int port = 0);

    FakeHttpService& http() { return http_; }
    FakeStatsWorld& world() { return world_; }

    // "http://127.0.0.1:<port>": the address for the plain client.
    std::string base_url() const { return http_.base_url(); }
    // "http://<the statistics site's host>.localhost:<port>": an address that selects the
    // service provider and still reaches loopback.
    std::string site_url() const;
    // The publisher proxy endpoint for TIDEBELL_WG_PROXY_URL.
    std::string wg_proxy_url() const { return base_url() + std::string(kFakeWgApiPrefix); }
    // The profile service for TIDEBELL_ENCYCLOPEDIA_URL.
    std::string encyclopedia_url() const {
        return base_url() + std::string(kFakeEncyclopediaPrefix);
    }
    // The clans site (claninfo under "/api/clanbase/<id>/claninfo/").
    std::string clans_site_url() const { return base_url() + std::string(kFakeClansSitePrefix); }

    // The world's routes only, the world's counters cleared, no requests recorded.
    void reset();

  private:
    void install_routes();

    FakeStatsWorld world_;
    FakeHttpService http_;
};

}  // namespace tidebell::testing
