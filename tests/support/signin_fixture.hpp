// A settings folder with every publisher host and the statistics service pointed at one fake
// service on 127.0.0.1, for the sign-in code. The "wargaming-api" breaker, the sign-in caches and
// the progress start (and end) closed, empty and idle.
#pragma once

#include <string>
#include <vector>

#include "fake_services/fake_http_service.hpp"
#include "net/circuit_breaker.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::testing {

struct SignInTest : SettingsFolderTest {
    FakeHttpService fake_service;
    ScopedWgHosts hosts{
        {{fake_service.base_url(), fake_service.base_url(), fake_service.base_url()}}};

    SignInTest() {
        settings.env().set("BRINEDEX_API_URL", fake_service.base_url());
        reset_sign_in_state();
        std::filesystem::remove(settings.file("wg_auth.log"));
    }
    ~SignInTest() override { reset_sign_in_state(); }

    static void reset_sign_in_state() {
        wargaming_api_breaker().record_success();
        clear_cached_wg_session();
        set_login_progress("idle", "");
    }

    std::string auth_log_text() const { return read_file(settings.file("wg_auth.log")); }

    // The paths the fake saw, oldest first.
    std::vector<std::string> seen_paths() const {
        std::vector<std::string> paths;
        for (const auto& request : fake_service.requests())
            paths.push_back(request.path);
        return paths;
    }

    // A stored sign-in.
    void sign_in_as(std::int64_t account_id, const std::string& token,
                    const std::string& region = "eu") {
        WgSession session;
        session.access_token = token;
        session.account_id = account_id;
        session.region = region;
        session.nickname = "Kapitan";
        save_wg_session(session);
        clear_cached_wg_session();
    }
};

}  // namespace tidebell::testing
