/*
 * Replaces the running executable with a newer build and starts it. A worker thread downloads the
 * build beside the executable, hashing it on the way, then checks the checksum, the ELF magic and
 * an Ed25519 signature before a rename touches the installed file. The swap moves the current
 * build aside, puts the new one in its place and starts it; when a step after the first rename
 * fails, the previous build is renamed back. States go to a shared progress slot that the caller
 * keeps, and file writes, renames, process start and sleeping go through a table of functions in
 * the setup.
 */
#include "app/self_update.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include "core/crash_log.hpp"
#include "core/decimal.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "settings/settings_defaults.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the new build
// inherits the environment.
extern char** environ;

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both names are joined to the executable's own folder, which keeps every rename of the swap
// inside one directory.
constexpr std::string_view kNewBuildName = "tidebell_agent.new";
constexpr std::string_view kOldBuildName = "tidebell_agent.old";

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

std::string errno_text(int error) {
    return std::system_category().message(error);
}

bool sodium_ready() {
    // The static runs sodium_init once even with several threads. It returns 0 the first time and
    // 1 when the library was already set up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

HttpRequest bearer_get(std::string url, std::string_view api_key) {
    HttpRequest request{std::move(url), "GET", {}, std::nullopt};
    const std::string_view key = trim_unicode(api_key);
    // A key that is blank after trimming sends no Authorization header, rather than a bare "Bearer
    // ".
    if (!key.empty()) request.headers["Authorization"] = "Bearer " + std::string(key);
    return request;
}

// A small GET whose body is held, capped, with the three ways it can go wrong kept apart: no
// answer at all, an answer outside 2xx, and a body that could not be read whole.
struct SmallFetch {
    std::string transport_error;  // no answer
    long status = 0;              // the answer's status when one came
    std::string read_error;       // the body failed after the answer came
    std::string body;
};

// Collects a body of at most cap bytes. The callbacks fill `out` during the transfer, and the
// order of the checks after it decides what is reported: a refusing status first, then an
// oversized body, then a broken transfer. The callbacks hold references to locals, so they must
// not outlive this call.
SmallFetch fetch_small(const std::string& url, std::string_view api_key,
                       std::chrono::milliseconds timeout, std::size_t cap) {
    SmallFetch out;
    bool answered = false;
    bool too_long = false;
    HttpBodySink sink;
    sink.on_response = [&](long status, const HttpHeaders&) {
        answered = true;
        out.status = status;
        return is_success(status);  // the body of a refusal is not needed
    };
    sink.on_body = [&](std::string_view piece) {
        // The body never grows past cap, so the subtraction cannot wrap. With a cap of 10 and 8
        // bytes held, a piece of 3 is over the remaining 2 and is refused whole.
        if (piece.size() > cap - out.body.size()) {
            too_long = true;
            return false;
        }
        out.body.append(piece);
        return true;
    };
    const HttpResult result =
        http_client().send_streamed(bearer_get(url, api_key), SendOptions{timeout, cap}, sink);
    // Tested before result, because a transfer stopped by on_response may also carry an error, and
    // the status is the more useful cause.
    if (answered && !is_success(out.status)) return out;
    if (too_long) {
        out.read_error = "the answer is larger than " + std::to_string(cap) + " bytes";
    } else if (!result.ok()) {
        // A status can arrive without on_response having run. It is taken from cut_short, so that
        // the failure counts as a refusal or a read error and not as "no answer".
        if (!answered && result.cut_short) {
            out.status = result.cut_short->status;
            answered = true;
            if (!is_success(out.status)) return out;
        }
        if (answered) {
            out.read_error = result.error;
        } else {
            out.transport_error = friendly_network_error(result.error);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts the standard alphabet and the URL-safe one, where '-' and '_' stand for '+' and '/',
// even mixed in one text.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Padding is skipped wherever it stands, so `QQ==` and `QQ` decode alike.
bool base64_skipped(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=';
}

// The header checksum as the download may carry it: printable ASCII and tabs only.
std::optional<std::string> header_checksum(const HttpHeaders& headers) {
    auto value = header_value(headers, "x-exe-sha256");
    if (!value) return std::nullopt;
    for (char c : *value) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are either negative,
        // so below the space, or above the tilde.
        if (c != '\t' && (c < ' ' || c > '~')) return std::nullopt;
    }
    // A blank header yields an empty text and not nullopt, so the caller has to test for blank as
    // well as for absent.
    return std::string(trim_unicode(*value));
}

// The download of the build into the new file: 64 KiB at a time, each piece hashed and
// written in the same pass, so the file is never read back for its digest.
class BuildDownload {
  public:
    // Manifest, progress and system are kept as references and must outlive this object. The hash
    // state starts here, so the crypto library has to be ready before construction.
    BuildDownload(const UpdateManifest& manifest, const UpdateProgress& progress,
                  const SelfUpdateSystem& system, fs::path new_path, fs::perms mode)
        : manifest_(manifest),
          progress_(progress),
          system_(system),
          new_path_(std::move(new_path)),
          mode_(mode),
          buffer_(kDownloadBufferBytes) {
        crypto_hash_sha256_init(&sha_);
        // A checksum in the manifest wins: on_response consults the header only while expected_ is
        // unset.
        if (!trim_unicode(manifest.sha256).empty()) expected_ = std::string(manifest.sha256);
    }

    // An empty text when the whole body is in the closed new file, else the failure (the new
    // file is then gone).
    std::string run(const std::string& url, std::string_view api_key) {
        HttpBodySink sink;
        sink.on_response = [this](long status, const HttpHeaders& headers) {
            return on_response(status, headers);
        };
        sink.on_body = [this](std::string_view piece) { return on_body(piece); };
        const HttpResult result = http_client().send_streamed(
            bearer_get(url, api_key),
            SendOptions{std::chrono::duration_cast<std::chrono::milliseconds>(kDownloadTimeout)},
            sink);
        // A text set by a callback is the real cause; the error left by the transfer it stopped
        // must not replace it.
        if (failure_.empty() && !result.ok()) {
            if (answered_) {
                failure_ = "download read error: " + result.error;
            } else if (result.cut_short && !is_success(result.cut_short->status)) {
                failure_ = "download failed: HTTP " + std::to_string(result.cut_short->status);
            } else if (result.cut_short) {
                failure_ = "download read error: " + result.error;
            } else {
                failure_ = friendly_network_error(result.error);
            }
        }
        // The last, partly filled buffer is still in memory. It has to be flushed before the file
        // is closed and before the test for an empty download, since downloaded_ counts flushed
        // bytes only.
        if (failure_.empty()) write_buffer();
        // Runs after a failure too, so the descriptor is always given back. A close error is
        // reported only when nothing failed earlier.
        if (fd_ >= 0) {
            std::string closed = system_.finish_file(fd_);
            fd_ = -1;
            if (failure_.empty() && !closed.empty()) failure_ = "cannot write temp file: " + closed;
        }
        if (failure_.empty() && downloaded_ == 0) failure_ = "downloaded file is empty";
        if (!failure_.empty()) system_.remove(new_path_);
        return failure_;
    }

    const std::optional<std::string>& expected_checksum() const { return expected_; }

    // Finishes the running hash, so call it once, and only after run has succeeded: before that,
    // buffered bytes may be missing from it.
    std::string digest() {
        std::uint8_t digest[32];
        crypto_hash_sha256_final(&sha_, digest);
        return digest_hex(digest);
    }

  private:
    bool on_response(long status, const HttpHeaders& headers) {
        answered_ = true;
        if (!is_success(status)) {
            failure_ = "download failed: HTTP " + std::to_string(status);
            return false;
        }
        if (!expected_) expected_ = header_checksum(headers);
        if (auto length = header_value(headers, "Content-Length")) {
            // A length that is zero or does not parse is ignored, and the manifest's size is tried
            // next. If that is 0 as well, the total stays unknown in the progress state.
            if (auto bytes = parse_decimal_u64(*length); bytes && *bytes > 0) total_ = bytes;
        }
        if (!total_ && manifest_.size > 0) total_ = manifest_.size;
        set_update_state(progress_, UpdateDownloading{0, total_});
        // The file is created only after a 2xx answer, so a refused request writes nothing to
        // disk. A false result here ends the transfer with failure_ set.
        return create_file();
    }

    bool create_file() {
        std::string error;
        for (int attempt = 1; attempt <= kFileAttempts; ++attempt) {
            fd_ = system_.create_file(new_path_, mode_, error);
            if (fd_ >= 0) return true;
            system_.sleep(retry_pause(attempt));
        }
        failure_ = "cannot write the download next to the app (" + error +
                   "). The app may be in a write-protected folder — move tidebell_agent to a "
                   "normal folder such as Downloads, or allow it in your antivirus, then try "
                   "again.";
        return false;
    }

    bool on_body(std::string_view piece) {
        // The limit covers flushed and buffered bytes together. Their sum never passes it, because
        // a piece that would exceed it is refused before any of it is copied, so the subtraction
        // cannot wrap.
        if (piece.size() > kMaxBuildBytes - downloaded_ - filled_) {
            failure_ = "download read error: the build is larger than 1 GiB";
            return false;
        }
        // A piece may be larger than the room left. With 65000 of 65536 bytes filled, a piece of
        // 1000 gives 536, the buffer is flushed, and the other 464 start the next one.
        while (!piece.empty()) {
            const std::size_t take = std::min(piece.size(), buffer_.size() - filled_);
            std::memcpy(buffer_.data() + filled_, piece.data(), take);
            filled_ += take;
            piece.remove_prefix(take);
            if (filled_ == buffer_.size() && !write_buffer()) return false;
        }
        return true;
    }

    // Hashes and writes the buffered bytes, then empties the buffer. It is called for each full
    // buffer and once more at the end, where nothing buffered counts as success.
    bool write_buffer() {
        if (filled_ == 0) return true;
        // Hashing stands outside the write loop: a short write repeats the loop, and hashing there
        // would count bytes twice.
        crypto_hash_sha256_update(&sha_, reinterpret_cast<const unsigned char*>(buffer_.data()),
                                  filled_);
        std::size_t written = 0;
        while (written < filled_) {
            const long accepted =
                system_.write_some(fd_, buffer_.data() + written, filled_ - written);
            if (accepted < 0) {
                // An interrupted call wrote nothing, so the same range is tried again.
                if (errno == EINTR) continue;
                failure_ = "cannot write temp file: " + errno_text(errno);
                return false;
            }
            // Zero bytes accepted makes no progress; going on could loop without end.
            if (accepted == 0) {
                failure_ = "cannot write temp file: failed to write whole buffer";
                return false;
            }
            written += static_cast<std::size_t>(accepted);
        }
        // Advanced only once the whole buffer is written, so the progress shown never runs ahead
        // of the file.
        downloaded_ += filled_;
        filled_ = 0;
        set_update_state(progress_, UpdateDownloading{downloaded_, total_});
        return true;
    }

    const UpdateManifest& manifest_;
    const UpdateProgress& progress_;
    const SelfUpdateSystem& system_;
    fs::path new_path_;
    fs::perms mode_;
    std::vector<char> buffer_;
    // Bytes waiting in buffer_, neither hashed nor written yet.
    std::size_t filled_ = 0;
    std::uint64_t downloaded_ = 0;
    std::optional<std::uint64_t> total_;
    std::optional<std::string> expected_;
    crypto_hash_sha256_state sha_{};
    // Separates a transfer that broke after the answer from one that got none, which are reported
    // with different texts.
    bool answered_ = false;
    // -1 while no file is open; run relies on this to decide whether there is something to close.
    int fd_ = -1;
    std::string failure_;
};

// The digest is already lower-case hex, so only the expected side is trimmed and folded. Equal
// lengths are required, so a shortened checksum does not match.
bool checksum_matches(std::string_view expected, std::string_view digest) {
    expected = trim_unicode(expected);
    return expected.size() == digest.size() && ascii_lower(expected) == digest;
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

void set_update_state(const UpdateProgress& progress, UpdateState state) {
    progress->put(std::move(state));
}

// --- The seam to the system -------------------------------------------------------------------

SelfUpdateSystem real_self_update_system() {
    SelfUpdateSystem system;
    system.executable_path = [](std::string& error) -> std::optional<fs::path> {
        std::error_code ec;
        // This link names the running file itself, whatever argv[0] or the working directory say.
        fs::path self = fs::read_symlink("/proc/self/exe", ec);
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
        return self;
    };
    system.create_file = [](const fs::path& path, fs::perms mode, std::string& error) {
        const auto bits = static_cast<mode_t>(mode & fs::perms::mask);
        // O_TRUNC discards what an earlier, interrupted download may have left under this name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
        if (fd < 0) {
            error = errno_text(errno);
            return -1;
        }
        // The creation mode passes through the umask; the new build gets the running one's bits.
        if (::fchmod(fd, bits) != 0) {
            // The error is read before close, which may overwrite errno.
            error = errno_text(errno);
            ::close(fd);
            return -1;
        }
        return fd;
    };
    system.write_some = [](int fd, const char* data, std::size_t size) -> long {
        return ::write(fd, data, size);
    };
    system.finish_file = [](int fd) -> std::string {
        std::string error;
        // Flushing before the close brings a late disk error to light while the old build is still
        // in place. The close runs either way, and the first error is the one returned.
        if (::fsync(fd) != 0) error = errno_text(errno);
        if (::close(fd) != 0 && error.empty()) error = errno_text(errno);
        return error;
    };
    system.rename = [](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        // On POSIX an existing target is replaced in one step, but a rename cannot cross file
        // systems.
        fs::rename(from, to, ec);
        return ec;
    };
    system.remove = [](const fs::path& path) {
        std::error_code ec;
        // A file that is not there leaves ec clear, so removing it counts as success.
        fs::remove(path, ec);
        return ec;
    };
    system.start_program = [](const fs::path& program) -> std::string {
        posix_spawn_file_actions_t actions;
        if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
            return errno_text(error);
        }
        // Only the standard streams go along: no socket or file of this process leaks into
        // the new build.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        std::string path = program.string();
        // The program path is the only argument; options given to this process are not passed on.
        char* argv[] = {path.data(), nullptr};
        pid_t pid = 0;
        // The posix_spawn functions return the error number instead of setting errno.
        const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        return error == 0 ? std::string() : errno_text(error);
    };
    // _exit skips atexit handlers and static destructors and does not flush stdio buffers, so
    // whatever must be saved has to be saved before this call.
    system.end_process = [](int status) { ::_exit(status); };
    system.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return system;
}

// --- Fetching ---------------------------------------------------------------------------------

UpdateManifest manifest_from_json(const json& object) {
    auto text = [&](const char* key) {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::string();
        return std::string(trim_unicode(found->get_ref<const std::string&>()));
    };
    UpdateManifest manifest;
    // This test must precede the first use of the lambda, which searches an object. Any other JSON
    // value gives a manifest with its default fields.
    if (!object.is_object()) return manifest;
    manifest.version = text("version");
    manifest.sha256 = text("sha256");
    manifest.notes = text("notes");
    manifest.signature = text("signature");
    // A negative, fractional or textual size is ignored and the field keeps its default.
    if (auto size = object.find("size"); size != object.end() && size->is_number_unsigned()) {
        manifest.size = size->get<std::uint64_t>();
    }
    return manifest;
}

ManifestResult fetch_update_manifest() {
    return fetch_update_manifest(stats_base_url());
}

// Returns either the manifest or a failure text. The checks run from no answer through status and
// body to the JSON, so the text names the earliest stage that failed.
ManifestResult fetch_update_manifest(const StatsEndpoint& endpoint) {
    const std::string_view base = without_trailing_slashes(endpoint.base_url);
    if (base.empty()) return std::string("no update endpoint configured");
    const SmallFetch fetched = fetch_small(std::string(base) + std::string(kManifestPath),
                                           endpoint.api_key, kManifestTimeout, kMaxManifestBytes);
    if (!fetched.transport_error.empty()) return fetched.transport_error;
    if (!is_success(fetched.status)) {
        return "server answered HTTP " + std::to_string(fetched.status);
    }
    if (!fetched.read_error.empty()) {
        return "cannot read the version manifest: " + fetched.read_error;
    }
    const JsonParse parsed = parse_json_guarded(fetched.body);
    if (!parsed.value || !parsed.value->is_object()) {
        return std::string("the version manifest is not valid JSON");
    }
    return manifest_from_json(*parsed.value);
}

// Takes the signature from the manifest when it holds one, else from the download URL with ".sig"
// added. A manifest signature that is present but malformed is an error and does not fall back to
// the file.
SignatureResult fetch_release_signature(std::string_view manifest_signature,
                                        std::string_view api_key, const std::string& download_url) {
    if (!trim_unicode(manifest_signature).empty()) {
        auto bytes = decode_hex_or_base64(manifest_signature);
        if (bytes && bytes->size() == 64) return *bytes;
        return std::string("manifest signature is not valid hex/base64 (expected 64 bytes)");
    }
    const SmallFetch fetched =
        fetch_small(download_url + ".sig", api_key, kManifestTimeout, kMaxSignatureBytes);
    if (!fetched.transport_error.empty()) return fetched.transport_error;
    if (!is_success(fetched.status)) {
        return "signature fetch failed: HTTP " + std::to_string(fetched.status);
    }
    if (!fetched.read_error.empty()) return "cannot read signature: " + fetched.read_error;
    // Exactly 64 bytes are taken as the raw signature. This cannot be confused with the text
    // forms, as 64 bytes need 128 characters in hex and at least 86 in base64.
    if (fetched.body.size() == 64) {
        return std::vector<std::uint8_t>(fetched.body.begin(), fetched.body.end());
    }
    if (is_valid_utf8(fetched.body)) {
        auto bytes = decode_hex_or_base64(fetched.body);
        if (bytes && bytes->size() == 64) return *bytes;
    }
    return std::string("release .sig is not valid (expected 64 raw bytes or hex/base64)");
}

// Returns an empty text when the signature fits the message, else the reason. The key is examined
// before the signature, so a bad key is reported as such and not as a mismatch.
std::string verify_release_signature(std::string_view message,
                                     const std::vector<std::uint8_t>& signature,
                                     std::string_view public_key) {
    auto key = decode_hex_or_base64(public_key);
    if (!key) return "RELEASE_PUBKEY is not valid hex/base64";
    // The library calls below take bare pointers and read a fixed number of bytes, so the sizes of
    // key and signature must be checked first.
    if (key->size() != crypto_sign_PUBLICKEYBYTES) {
        return "RELEASE_PUBKEY must be 32 bytes, got " + std::to_string(key->size());
    }
    if (!sodium_ready()) return "RELEASE_PUBKEY is not a valid Ed25519 key: no crypto library";
    if (crypto_core_ed25519_is_valid_point(key->data()) != 1) {
        return "RELEASE_PUBKEY is not a valid Ed25519 key: not a point of the curve's main group";
    }
    if (signature.size() != crypto_sign_BYTES) {
        return "signature must be 64 bytes, got " + std::to_string(signature.size());
    }
    if (crypto_sign_verify_detached(signature.data(),
                                    reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key->data()) != 0) {
        return "release signature does not match (authenticity check failed)";
    }
    return {};
}

// --- Installation -----------------------------------------------------------------------------

UpdateProgress start_self_update(UpdateManifest manifest) {
    return start_self_update(std::move(manifest), SelfUpdateSetup{}, spawn_named_thread);
}

UpdateProgress start_self_update(UpdateManifest manifest, SelfUpdateSetup setup,
                                 const ThreadStarter& start) {
    auto progress = make_slot<UpdateState>();
    // Put before the thread starts: the caller finds a state in the slot at once, and this write
    // cannot overwrite a later one from the worker.
    progress->put(UpdateChecking{});
    // The closure has its own manifest and setup and holds on to the slot, so the worker does not
    // depend on this call's locals after it returns.
    ThreadStart started = start("tidebell-self-update", [manifest = std::move(manifest),
                                                         setup = std::move(setup), progress]() {
        if (auto failure = install_update(manifest, progress, setup)) {
            report_critical("self-update", *failure);
            set_update_state(progress, UpdateFailed{*failure});
        }
    });
    // No worker exists to report anything here; without this the slot would stay at "checking".
    if (!started) {
        std::string text = "cannot start the update thread: " + started.error;
        report_critical("self-update", text);
        set_update_state(progress, UpdateFailed{std::move(text)});
    }
    return progress;
}

// Runs the whole update on the calling thread and returns the failure text. With the real system a
// successful run does not return, since end_process ends the process; the final nullopt is reached
// only with a substitute that returns.
std::optional<std::string> install_update(const UpdateManifest& manifest,
                                          const UpdateProgress& progress,
                                          const SelfUpdateSetup& setup) {
    const SelfUpdateSystem& system = setup.system;
    set_update_state(progress, UpdateChecking{});
    // Must come before BuildDownload, whose constructor already starts a hash.
    if (!sodium_ready()) return "cannot start the crypto library";

    std::string error;
    const std::optional<fs::path> exe = system.executable_path(error);
    if (!exe) return "cannot locate current exe: " + error;
    const fs::path folder = exe->parent_path();
    if (folder.empty()) return "current exe has no parent directory";
    const fs::path new_path = folder / kNewBuildName;
    const fs::path old_path = folder / kOldBuildName;

    const StatsEndpoint endpoint = setup.endpoint();
    const std::string_view base = without_trailing_slashes(endpoint.base_url);
    if (base.empty()) return "no update endpoint configured";
    const std::string download_url = std::string(base) + std::string(kDownloadPath);

    std::error_code ec;
    const fs::file_status exe_status = fs::status(*exe, ec);
    // The new build takes over the running one's permission bits; if they cannot be read, the
    // fallback is 0755.
    const fs::perms mode =
        ec ? (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
              fs::perms::others_read | fs::perms::others_exec)
           : (exe_status.permissions() & fs::perms::mask);

    BuildDownload download(manifest, progress, system, new_path, mode);
    // run has already removed the new file when it fails, so this return does not go through
    // `fail`.
    if (std::string failure = download.run(download_url, endpoint.api_key); !failure.empty()) {
        return failure;
    }

    set_update_state(progress, UpdateVerifying{});
    const std::string digest = download.digest();
    // From here on a complete new file lies on disk, and every refusal goes through this lambda so
    // that the file is deleted.
    const auto fail = [&](std::string text) {
        system.remove(new_path);
        return std::optional<std::string>(std::move(text));
    };
    const auto& expected = download.expected_checksum();
    // Reached when neither the manifest nor the answer's header gave a checksum, or when the value
    // is blank.
    if (!expected || trim_unicode(*expected).empty()) {
        return fail("no expected checksum to verify against");
    }
    if (!checksum_matches(*expected, digest)) return fail("checksum mismatch");
    if (!has_executable_header(new_path)) return fail("downloaded file is not a valid executable");

    SignatureResult signature =
        fetch_release_signature(manifest.signature, endpoint.api_key, download_url);
    if (auto* text = std::get_if<std::string>(&signature)) {
        return fail("update aborted: could not obtain release signature (" + *text + ")");
    }
    // The signed message is the trimmed version, a newline and the digest in lower-case hex:
    // version 1.2.3 gives "1.2.3\n" plus 64 characters. The digest is the one computed from the
    // received bytes, which binds the signature to this file. The signing side has to build
    // exactly the same text.
    const std::string message = std::string(trim_unicode(manifest.version)) + "\n" + digest;
    const std::string verified = verify_release_signature(
        message, std::get<std::vector<std::uint8_t>>(signature),
        setup.public_key.empty() ? RELEASE_PUBKEY : std::string_view(setup.public_key));
    if (!verified.empty()) return fail("update aborted: " + verified);

    set_update_state(progress, UpdateRestarting{});
    // The result is ignored: a file left here is replaced by the next rename, and anything worse
    // makes that rename fail with its own error.
    remove_file_with_retry(old_path, system);
    // The running process is not disturbed by this, as it keeps its image under the new name.
    if (auto moved = rename_with_retry(*exe, old_path, system)) {
        return fail("cannot move the current build aside (" + moved.message() +
                    "). This is almost always antivirus locking tidebell_agent, or the app "
                    "sitting in a write-protected folder — allow it in your antivirus or move "
                    "the app to a normal folder (e.g. Downloads), then try the update again.");
    }
    // Between these two renames nothing stands at the executable's path, so a failure has to bring
    // the previous build back before returning.
    if (auto placed = rename_with_retry(new_path, *exe, system)) {
        rename_with_retry(old_path, *exe, system);
        return fail("cannot install the update (" + placed.message() +
                    "). This is almost always antivirus holding the new file — allow "
                    "tidebell_agent in your antivirus, then try the update again.");
    }
    if (std::string started = system.start_program(*exe); !started.empty()) {
        // A build that cannot start must not stay at the executable's path, or every later
        // launch would fail too: the previous build goes back in its place.
        rename_with_retry(old_path, *exe, system);
        // new_path was renamed away by now, so the removal inside `fail` finds no file and changes
        // nothing.
        return fail("cannot start the new build (" + started + "); the previous build was kept");
    }
    system.end_process(0);
    return std::nullopt;
}

// --- Helpers ----------------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> decode_hex_or_base64(std::string_view text) {
    text = trim_unicode(text);
    if (text.empty()) return std::nullopt;
    const bool hex = text.size() % 2 == 0 && std::all_of(text.begin(), text.end(),
                                                         [](char c) { return hex_value(c) >= 0; });
    std::vector<std::uint8_t> bytes;
    if (hex) {
        bytes.reserve(text.size() / 2);
        for (std::size_t i = 0; i < text.size(); i += 2) {
            bytes.push_back(
                static_cast<std::uint8_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
        }
        return bytes;
    }
    std::uint32_t bits = 0;
    int held = 0;
    bool any = false;
    for (char c : text) {
        if (base64_skipped(c)) continue;
        const int value = base64_value(c);
        if (value < 0) return std::nullopt;
        any = true;
        // `held` counts the bits in `bits` that are not yet output. For `TWFu` the values are 19,
        // 22, 5 and 46: after the second, 12 bits hold 1238, the top eight give 77 ('M') and the
        // low four, 6, stay. The count then runs 10 to 2 and 8 to 0, so it never exceeds 12.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
            bits &= (1u << held) - 1;
        }
    }
    // Text made only of padding and white space between them holds no value, which differs from a
    // decoded result.
    if (!any) return std::nullopt;
    return bytes;
}

// The high half of each byte comes first, so 0x0A becomes "0a". Both the checksum comparison and
// the signed message depend on the lower case.
std::string digest_hex(const std::uint8_t (&digest)[32]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

bool has_executable_header(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::array<char, 4> head{};
    file.read(head.data(), head.size());
    // The count check refuses a file shorter than four bytes. Only the ELF magic is compared, not
    // the architecture or the rest of the header.
    return file.gcount() == 4 && head == std::array<char, 4>{'\x7F', 'E', 'L', 'F'};
}

// The pause grows linearly: 150, 300 and 450 ms for attempts 1, 2 and 3. Attempts count from 1; a
// 0 would give no pause.
std::chrono::milliseconds retry_pause(int attempt) {
    return std::chrono::milliseconds(150 * attempt);
}

// Returns an empty code at the first success, else the error of the last attempt. It blocks the
// calling thread while it waits: three failed attempts sleep 900 ms in all.
std::error_code rename_with_retry(const fs::path& from, const fs::path& to,
                                  const SelfUpdateSystem& system) {
    std::error_code last;
    for (int attempt = 1; attempt <= kFileAttempts; ++attempt) {
        last = system.rename(from, to);
        if (!last) return {};
        system.sleep(retry_pause(attempt));
    }
    return last;
}

// With the real system a missing file succeeds on the first attempt, so the usual case of no
// leftover build costs no wait.
std::error_code remove_file_with_retry(const fs::path& path, const SelfUpdateSystem& system) {
    std::error_code last;
    for (int attempt = 1; attempt <= kFileAttempts; ++attempt) {
        last = system.remove(path);
        if (!last) return {};
        system.sleep(retry_pause(attempt));
    }
    return last;
}

}  // namespace tidebell
