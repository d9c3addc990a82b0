// Installing a 64 MiB build from a local server: the download streams through one 64 KiB
// buffer, so the process's peak resident memory should grow by far less than the build. The
// counter "peak_rss_growth_MiB" is that growth (the peak is reset before each installation);
// the target is under 8 MiB. The swap, the start of the new build and the exit are stubbed.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/self_update.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBuildBytes = std::size_t{64} << 20;
constexpr std::size_t kChunk = 256 << 10;

// Byte i of the served build: the ELF magic, then a repeating pattern.
char build_byte(std::size_t i) {
    static constexpr char kMagic[] = {'\x7F', 'E', 'L', 'F'};
    return i < 4 ? kMagic[i] : static_cast<char>(i * 131 % 251);
}

void fill_chunk(std::size_t offset, std::size_t length, char* out) {
    for (std::size_t i = 0; i < length; ++i)
        out[i] = build_byte(offset + i);
}

struct Release {
    std::string url;
    std::string public_key_hex;
    tidebell::UpdateManifest manifest;
};

std::string to_hex(const unsigned char* bytes, std::size_t size) {
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

// A server for the whole run that streams the build without ever holding it, and a manifest
// signed for it with a key made for the run.
const Release& release() {
    static const Release made = [] {
        if (sodium_init() < 0) std::abort();
        Release r;
        crypto_hash_sha256_state sha;
        crypto_hash_sha256_init(&sha);
        std::string chunk(kChunk, '\0');
        for (std::size_t offset = 0; offset < kBuildBytes; offset += kChunk) {
            fill_chunk(offset, kChunk, chunk.data());
            crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data()),
                                      kChunk);
        }
        unsigned char digest[32];
        crypto_hash_sha256_final(&sha, digest);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        r.public_key_hex = to_hex(pk, sizeof pk);
        r.manifest.version = "9.9.9";
        r.manifest.sha256 = to_hex(digest, sizeof digest);
        const std::string message = r.manifest.version + "\n" + r.manifest.sha256;
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             sk);
        r.manifest.signature = to_hex(signature, sizeof signature);

        auto* server = new httplib::Server();
        server->Get("/api/monitor/download", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kBuildBytes, "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::string piece(std::min(length, kChunk), '\0');
                    fill_chunk(offset, piece.size(), piece.data());
                    return sink.write(piece.data(), piece.size());
                });
        });
        int port = server->bind_to_any_port("127.0.0.1");
        std::thread([server] { server->listen_after_bind(); }).detach();
        while (!server->is_running())
            std::this_thread::yield();
        r.url = "http://127.0.0.1:" + std::to_string(port);
        return r;
    }();
    return made;
}

// A "VmHWM" or "VmRSS" line of /proc/self/status, in KiB.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    }
    return -1;
}

void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_Install64MiBBuild(benchmark::State& state) {
    const Release& r = release();
    const fs::path dir = fs::temp_directory_path() / "tidebell_self_update_bench";
    fs::create_directories(dir);
    const fs::path exe = dir / "tidebell_agent";

    tidebell::SelfUpdateSetup setup;
    setup.public_key = r.public_key_hex;
    setup.endpoint = [&r] { return tidebell::StatsEndpoint{r.url, ""}; };
    setup.system.executable_path = [&exe](std::string&) { return std::optional(exe); };
    setup.system.rename = [](const fs::path&, const fs::path&) { return std::error_code(); };
    setup.system.start_program = [](const fs::path&) { return std::string(); };
    setup.system.end_process = [](int) {};

    double growth_mib = 0;
    for (auto _ : state) {
        std::ofstream(exe) << "old";
        tidebell::UpdateProgress progress = tidebell::make_slot<tidebell::UpdateState>();
        reset_peak_rss();
        const long before = status_kib("VmRSS:");
        auto failure = tidebell::install_update(r.manifest, progress, setup);
        const long peak = status_kib("VmHWM:");
        if (failure) state.SkipWithError(failure->c_str());
        growth_mib = std::max(growth_mib, static_cast<double>(peak - before) / 1024.0);
    }
    fs::remove_all(dir);
    state.counters["peak_rss_growth_MiB"] = growth_mib;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBuildBytes));
}
BENCHMARK(BM_Install64MiBBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
