// Self-update, the installing side: the published release's description (`UpdateManifest`) and
// how it is fetched, and the installation that downloads the new build beside the running
// executable, proves it (SHA-256, ELF header, Ed25519 release signature), swaps the two files,
// starts the new build and ends the process.
//
// Sections: records · the seam to the system · fetching · installation · helpers.
//
// Files beside the running executable: "tidebell_agent.new" (the download while it is written
// and checked; deleted after every failed check) and "tidebell_agent.old" (the previous build
// after a swap; start-up deletes both).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "commands/stats_endpoint.hpp"
#include "core/failure.hpp"
#include "core/shared_slot.hpp"

namespace tidebell {

// --- Records ----------------------------------------------------------------------------------

// The newest published release. Texts are trimmed when read.
struct UpdateManifest {
    std::string version;
    std::string sha256;      // expected digest of the build, hexadecimal
    std::uint64_t size = 0;  // the build's size; only feeds the progress percentage
    std::string notes;       // release notes
    std::string signature;   // release signature, hexadecimal or base64

    bool operator==(const UpdateManifest&) const = default;
};

// A manifest, or the failure text of fetching it.
using ManifestResult = std::variant<UpdateManifest, std::string>;

// The states of one installation.
struct UpdateChecking {
    bool operator==(const UpdateChecking&) const = default;
};
struct UpdateDownloading {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    bool operator==(const UpdateDownloading&) const = default;
};
struct UpdateVerifying {
    bool operator==(const UpdateVerifying&) const = default;
};
struct UpdateRestarting {
    bool operator==(const UpdateRestarting&) const = default;
};
struct UpdateFailed {
    std::string text;
    bool operator==(const UpdateFailed&) const = default;
};
using UpdateState = std::variant<UpdateChecking, UpdateDownloading, UpdateVerifying,
                                 UpdateRestarting, UpdateFailed>;

// The guarded state of one installation: the installing thread is its only writer, the window
// copies it once per frame.
using UpdateProgress = SlotRef<UpdateState>;

// Replaces the whole state under the lock.
void set_update_state(const UpdateProgress& progress, UpdateState state);

// --- The seam to the system -------------------------------------------------------------------

// Everything the installation does to the machine, so that tests run each step in a temporary
// folder and make any one of them fail. `real_self_update_system` gives the real ones.
struct SelfUpdateSystem {
    // The running executable's path; none with the system's error text in `error`.
    std::function<std::optional<std::filesystem::path>(std::string& error)> executable_path;
    // Opens the file for writing (created or truncated) with the given permission bits; a
    // descriptor, or -1 with the error text in `error`.
    std::function<int(const std::filesystem::path& path, std::filesystem::perms mode,
                      std::string& error)>
        create_file;
    // write(2): the bytes accepted, or -1 with errno set.
    std::function<long(int fd, const char* data, std::size_t size)> write_some;
    // Flushes the file to disk and closes it; an empty text, or the error.
    std::function<std::string(int fd)> finish_file;
    std::function<std::error_code(const std::filesystem::path& from,
                                  const std::filesystem::path& to)>
        rename;
    std::function<std::error_code(const std::filesystem::path& path)> remove;
    // Starts the program without arguments and without waiting for it; an empty text, or the
    // error.
    std::function<std::string(const std::filesystem::path& program)> start_program;
    // Ends the process at once with the status. Returns only in tests.
    std::function<void(int status)> end_process;
    std::function<void(std::chrono::milliseconds)> sleep;
};

SelfUpdateSystem real_self_update_system();

// --- Fetching ---------------------------------------------------------------------------------

inline constexpr std::string_view kManifestPath = "/api/monitor/version";
inline constexpr std::string_view kDownloadPath = "/api/monitor/download";
inline constexpr std::chrono::seconds kManifestTimeout{8};
inline constexpr std::chrono::seconds kDownloadTimeout{300};
// Larger answers are refused before they are held or written.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxSignatureBytes = std::size_t{64} << 10;
inline constexpr std::uint64_t kMaxBuildBytes = std::uint64_t{1} << 30;
inline constexpr std::size_t kDownloadBufferBytes = 65'536;

// Reads a manifest from a JSON object (missing or mistyped members give empty texts and 0).
UpdateManifest manifest_from_json(const nlohmann::json& object);

// GETs the manifest from the statistics service (`stats_base_url`).
ManifestResult fetch_update_manifest();
ManifestResult fetch_update_manifest(const StatsEndpoint& endpoint);

// The release signature: the manifest's own when it has one (it must decode to 64 bytes),
// else the download address + ".sig". 64 bytes, or the failure text.
using SignatureResult = std::variant<std::vector<std::uint8_t>, std::string>;
SignatureResult fetch_release_signature(std::string_view manifest_signature,
                                        std::string_view api_key, const std::string& download_url);

// Checks the Ed25519 signature over the message with the public key given as hex or base64
// (the program passes RELEASE_PUBKEY). An empty text on success, else the failure text.
std::string verify_release_signature(std::string_view message,
                                     const std::vector<std::uint8_t>& signature,
                                     std::string_view public_key);

// --- Installation -----------------------------------------------------------------------------

// Starts the installation on the thread "tidebell-self-update" and returns its progress at
// once. A failure ends in `UpdateFailed` and is passed to `report_critical` ("self-update").
UpdateProgress start_self_update(UpdateManifest manifest);
// The same with a replaceable thread start, system, endpoint and key (tests).
struct SelfUpdateSetup {
    SelfUpdateSystem system = real_self_update_system();
    std::function<StatsEndpoint()> endpoint = stats_base_url;
    std::string public_key;  // empty: RELEASE_PUBKEY
};
UpdateProgress start_self_update(UpdateManifest manifest, SelfUpdateSetup setup,
                                 const ThreadStarter& start);

// Runs the installation. Returns the failure text; on success the process ends (when the
// system's `end_process` returns, as in tests, the result is none).
std::optional<std::string> install_update(const UpdateManifest& manifest,
                                          const UpdateProgress& progress,
                                          const SelfUpdateSetup& setup);

// --- Helpers ----------------------------------------------------------------------------------

// Hexadecimal (even length, digits of either case) or lenient base64 (standard or URL-safe
// alphabet; blanks, line ends and "=" skipped anywhere); none for empty or other text.
std::optional<std::vector<std::uint8_t>> decode_hex_or_base64(std::string_view text);

// 64 lower-case hexadecimal digits.
std::string digest_hex(const std::uint8_t (&digest)[32]);

// True when the file starts with the ELF magic 0x7F "ELF".
bool has_executable_header(const std::filesystem::path& path);

// Up to eight attempts, pausing 150 × n ms after failed attempt n; the last error, or none.
std::error_code rename_with_retry(const std::filesystem::path& from,
                                  const std::filesystem::path& to, const SelfUpdateSystem& system);
std::error_code remove_file_with_retry(const std::filesystem::path& path,
                                       const SelfUpdateSystem& system);

// The pause after failed attempt n (1 to 8) of a retried file operation.
std::chrono::milliseconds retry_pause(int attempt);
inline constexpr int kFileAttempts = 8;

}  // namespace tidebell
