// Runs the battle monitor without the window and prints every new full battle status as one
// compact JSON line, to watch what the monitor sees. Links the core only.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/startup.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"

int main() {
    using namespace tidebell;
    mark_main_thread();
    const bool config_missing = run_startup_steps();

    auto printed = std::make_shared<std::pair<std::mutex, std::string>>();
    StatusListener listener;
    listener.full = [printed](const nlohmann::json& status) {
        std::string line = compact_json(status);
        std::lock_guard guard(printed->first);
        if (line == printed->second) return;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        printed->second = std::move(line);
    };
    const auto reader = start_battle_reader(config_missing, std::move(listener));
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
