// A settings folder with every publisher host and the statistics service pointed at one fake
// service on 127.0.0.1, for the sign-in code. The "wargaming-api" breaker, the sign-in caches and
// the progress start (and end) closed, empty and idle. Also the browser of a sign-in run as the
// tests see it.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "fake_services/fake_http_service.hpp"
#include "net/circuit_breaker.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "publisher/wg_login.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::testing {

// The browser of one sign-in run: hands the start address the run opens to the test, which can
// wait for it. The opener already in the options (the fake shell's, for the program's own
// options) still runs first; `opens` false makes the browser fail to open whatever it says.
class BrowserHook {
  public:
    void install(WgLoginOptions& options, bool opens = true) {
        options.open_browser = [this, opens,
                                earlier = options.open_browser](const std::string& address) {
            const bool opened = earlier ? earlier(address) : true;
            std::call_once(once_, [&] { asked_.set_value(address); });
            return opens && opened;
        };
    }
    // Waits until the run has tried the browser; the address it tried.
    std::string address() const { return address_.get(); }

  private:
    std::once_flag once_;
    std::promise<std::string> asked_;
    std::shared_future<std::string> address_ = asked_.get_future().share();
};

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
