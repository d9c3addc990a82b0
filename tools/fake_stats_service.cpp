// Runs the fake statistics and publisher service on 127.0.0.1 until interrupted (Ctrl+C), prints
// the environment lines that point the program at it, and logs every request it receives
// (method, path and query; whether a key came, never its value).
//
//   fake_stats_service [--port N] [--health-down] [--update-offer]
//
// --health-down makes the health check answer a refusal, so the program takes the publisher path.
// --update-offer answers the update check with a newer version than any release, with notes.
// The battle-builds endpoint always accepts, so the help window's upload test passes.
#include "fake_services/fake_stats_service.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using tidebell::testing::FakeStatsService;
using tidebell::testing::RecordedRequest;

int usage() {
    std::fprintf(stderr, "usage: fake_stats_service [--port N] [--health-down] [--update-offer]\n");
    return 2;
}

void log_request(const RecordedRequest& request) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const bool keyed = !request.header("Authorization").empty();
    std::printf("[fake] %s %s%s%s%s\n", request.method.c_str(), request.path.c_str(),
                request.query.empty() ? "" : "?", request.query.c_str(),
                keyed ? " (with a key)" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool health_down = false;
    bool update_offer = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--health-down") == 0) {
            health_down = true;
        } else if (std::strcmp(argv[i], "--update-offer") == 0) {
            update_offer = true;
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
            if (port <= 0 || port > 65535) return usage();
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        FakeStatsService service(port);
        service.http().set_observer(log_request);
        if (health_down) {
            service.http().on("GET", "/api/monitor/health",
                              tidebell::testing::CannedResponse{503, R"({"error":"maintenance"})"});
        }
        service.http().on("POST", "/api/monitor/builds",
                          tidebell::testing::CannedResponse{200, R"({"ok":true,"stored":0})"});
        if (update_offer) {
            service.http().on(
                "GET", "/api/monitor/version",
                tidebell::testing::CannedResponse{
                    200,
                    R"({"version":"99.0.0","size":1048576,"sha256":")"
                    R"(0000000000000000000000000000000000000000000000000000000000000000",)"
                    R"("notes":"Faster roster loading.\nClan-battle ladder in the CB Live tab."})"});
        }
        std::printf(
            "# The fake statistics service listens on 127.0.0.1:%d. Export one of the two\n"
            "# addresses, then the publisher proxy.\n"
            "# Plain client (any \"/api/players\" server):\n"
            "export BRINEDEX_API_URL=%s\n"
            "# Or the statistics service's own provider (its key is never built in for this\n"
            "# address, so give one to have the health checked):\n"
            "# export BRINEDEX_API_URL=%s BRINEDEX_API_KEY=fake-monitor-key\n"
            "export TIDEBELL_WG_PROXY_URL=%s\n"
            "# The publisher's ship encyclopedia and contour pictures:\n"
            "export TIDEBELL_ENCYCLOPEDIA_URL=%s\n",
            service.http().port(), service.base_url().c_str(), service.site_url().c_str(),
            service.wg_proxy_url().c_str(), service.encyclopedia_url().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
        std::printf("# stopped\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_stats_service: %s\n", e.what());
        return 1;
    }
    return 0;
}
