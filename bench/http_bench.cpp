// One JSON call through the program's request path (breaker, request queue, shared client,
// body decoding, JSON reading) against a bare libcurl request to the same local server: the
// difference is what the request path costs on top of the transfer itself.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "net/http.hpp"

namespace {

const char* kAnswer = R"({"players":[{"account_id":500000001,"pr":1523.5,"battles":4210},)"
                      R"({"account_id":500000002,"pr":987.25,"battles":112}],"error":null})";

// A local server for the whole run (never stopped: the process ends with it).
const std::string& server_url() {
    static const std::string url = [] {
        auto* server = new httplib::Server();
        server->set_tcp_nodelay(true);
        server->Get("/api/players", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kAnswer, "application/json");
        });
        int port = server->bind_to_any_port("127.0.0.1");
        std::thread([server] { server->listen_after_bind(); }).detach();
        while (!server->is_running())
            std::this_thread::yield();
        return "http://127.0.0.1:" + std::to_string(port) + "/api/players";
    }();
    return url;
}

void BM_SendJson(benchmark::State& state) {
    const std::string& url = server_url();
    tidebell::CircuitBreaker breaker("bench");
    tidebell::RequestOptions options;
    options.timeout_secs = 5;
    options.breaker = &breaker;
    for (auto _ : state) {
        tidebell::JsonResponse response =
            tidebell::send_json(tidebell::new_json_request(url), options);
        if (!response.ok()) state.SkipWithError(response.error.c_str());
        benchmark::DoNotOptimize(response);
    }
}
BENCHMARK(BM_SendJson)->UseRealTime();

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_BareCurl(benchmark::State& state) {
    const std::string& url = server_url();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        CURLcode code = curl_easy_perform(handle);
        if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
        benchmark::DoNotOptimize(body);
    }
    curl_easy_cleanup(handle);
}
BENCHMARK(BM_BareCurl)->UseRealTime();

}  // namespace
