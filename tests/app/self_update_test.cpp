// The installation against a fake statistics service on 127.0.0.1 that serves a signed
// manifest and build, with the running "executable" in a temporary folder and a key pair of
// the test's own.
#include "app/self_update.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/text_util.hpp"
#include "fake_services/fake_http_service.hpp"
#include "settings/settings_defaults.hpp"
#include "support/env_guard.hpp"
#include "support/joining_starter.hpp"
#include "support/loopback.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using testing::CannedResponse;
using testing::FakeHttpService;
using testing::read_file;
using testing::TempDir;

const std::string kOldBuild = std::string("\x7F") + "ELF the running build";

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(digest, sizeof digest);
}

std::string base64(const std::string& raw, int variant) {
    std::string out(sodium_base64_encoded_len(raw.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), variant);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

struct SelfUpdateTest : ::testing::Test {
    TempDir dir;
    fs::path exe = dir.path() / "tidebell_agent";
    fs::path new_path = dir.path() / "tidebell_agent.new";
    fs::path old_path = dir.path() / "tidebell_agent.old";
    FakeHttpService service;
    std::string base_url = service.base_url();
    std::string api_key = "test-key";
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES]{};

    std::vector<std::chrono::milliseconds> pauses;
    std::vector<fs::path> started;
    std::string start_error;
    std::optional<int> exit_status;
    SelfUpdateSetup setup;
    UpdateProgress progress = make_slot<UpdateState>();

    std::string build = std::string("\x7F") + "ELF the new build" + std::string(200'000, 'x');
    UpdateManifest manifest;

    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key, secret_key);
        service.clear_routes();
        base_url = service.base_url();
        api_key = "test-key";
        pauses.clear();
        started.clear();
        start_error.clear();
        exit_status.reset();
        fs::remove(new_path);
        fs::remove(old_path);
        std::ofstream(exe, std::ios::binary) << kOldBuild;
        fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

        setup.public_key = hex(public_key, sizeof public_key);
        setup.endpoint = [this] { return StatsEndpoint{base_url, api_key}; };
        setup.system = real_self_update_system();
        setup.system.executable_path = [this](std::string&) { return std::optional(exe); };
        setup.system.sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
        setup.system.start_program = [this](const fs::path& program) {
            started.push_back(program);
            return start_error;
        };
        setup.system.end_process = [this](int status) { exit_status = status; };

        manifest = UpdateManifest{};
        manifest.version = "1.9.0";
        serve(build);
    }

    // The raw signature over "<version>\n<digest>" with the test's secret key.
    std::string sign_raw(const std::string& version, const std::string& digest) {
        const std::string message = version + "\n" + digest;
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key);
        return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
    }
    std::string sign_hex(const std::string& version, const std::string& digest) {
        const std::string raw = sign_raw(version, digest);
        return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    }

    // Serves `body` as the build and fills the manifest's digest and signature for it.
    void serve(const std::string& body, CannedResponse response = {}) {
        response.body = body;
        response.content_type = "application/octet-stream";
        service.on("GET", "/api/monitor/download", response);
        manifest.sha256 = sha256_hex(body);
        manifest.signature = sign_hex(manifest.version, manifest.sha256);
    }

    std::optional<std::string> install() { return install_update(manifest, progress, setup); }

    void expect_running_build_kept() {
        EXPECT_EQ(read_file(exe), kOldBuild);
        EXPECT_FALSE(fs::exists(new_path));
        EXPECT_FALSE(fs::exists(old_path));
        EXPECT_FALSE(exit_status.has_value());
    }
};

TEST_F(SelfUpdateTest, InstallsASignedBuildStartsItAndEnds) {
    EXPECT_EQ(install(), std::nullopt);

    EXPECT_EQ(read_file(exe), build);
    EXPECT_EQ(read_file(old_path), kOldBuild);
    EXPECT_FALSE(fs::exists(new_path));
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(started, std::vector<fs::path>{exe});
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(progress->copy(), UpdateState(UpdateRestarting{}));
    EXPECT_TRUE(pauses.empty());

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);  // the manifest carried the signature: no ".sig"
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer test-key");
    EXPECT_EQ(requests[0].header("User-Agent"), program_user_agent());
}

TEST_F(SelfUpdateTest, AcceptsEveryFormOfChecksumAndSignature) {
    const std::string digest = sha256_hex(build);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"upper-case checksum with blanks",
         [&] { manifest.sha256 = "  " + ascii_upper(digest) + " "; }},
        {"checksum from the header when the manifest has none",
         [&] {
             CannedResponse response;
             response.headers.emplace("x-exe-sha256", digest);
             serve(build, response);
             manifest.sha256.clear();
         }},
        {"standard base64",
         [&] {
             manifest.signature = base64(sign_raw("1.9.0", digest), sodium_base64_VARIANT_ORIGINAL);
         }},
        {"URL-safe base64 without padding, over lines",
         [&] {
             std::string text =
                 base64(sign_raw("1.9.0", digest), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
             manifest.signature = text.substr(0, 40) + "\r\n" + text.substr(40);
         }},
        {"raw .sig of 64 bytes",
         [&] {
             manifest.signature.clear();
             service.on("GET", "/api/monitor/download.sig",
                        CannedResponse{200, sign_raw("1.9.0", digest), "application/octet-stream"});
         }},
        {"hex .sig with white space",
         [&] {
             manifest.signature.clear();
             service.on("GET", "/api/monitor/download.sig",
                        CannedResponse{200, " " + sign_hex("1.9.0", digest) + "\n", "text/plain"});
         }},
        {"version with v and blanks, signed with the v",
         [&] {
             manifest.version = " v1.9.0 ";
             manifest.signature = sign_hex("v1.9.0", digest);
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SelfUpdateTest::SetUp();
        item.arrange();
        EXPECT_EQ(install(), std::nullopt);
        EXPECT_EQ(exit_status, 0);
        EXPECT_EQ(read_file(exe), build);
    }
}

TEST_F(SelfUpdateTest, EveryFailedCheckLeavesTheRunningBuildAndNoNewFile) {
    const std::string mz_build = "MZ" + std::string(1000, 'x');
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"download refused",
         [&] {
             service.on("GET", "/api/monitor/download", CannedResponse{404, "no"});
         },
         "download failed: HTTP 404"},
        {"empty download", [&] { serve(""); }, "downloaded file is empty"},
        {"no checksum anywhere", [&] { manifest.sha256.clear(); },
         "no expected checksum to verify against"},
        {"checksum of another file", [&] { manifest.sha256 = sha256_hex("other"); },
         "checksum mismatch"},
        {"a Windows build", [&] { serve(mz_build); }, "downloaded file is not a valid executable"},
        {"130 hex digits", [&] { manifest.signature += "ab"; },
         "update aborted: could not obtain release signature (manifest signature is not valid "
         "hex/base64 (expected 64 bytes))"},
        {"no .sig", [&] { manifest.signature.clear(); },
         "update aborted: could not obtain release signature (signature fetch failed: HTTP 404)"},
        {"a .sig of the wrong length",
         [&] {
             manifest.signature.clear();
             service.on("GET", "/api/monitor/download.sig",
                        CannedResponse{200, "abcd", "text/plain"});
         },
         "update aborted: could not obtain release signature (release .sig is not valid (expected "
         "64 raw bytes or hex/base64))"},
        {"signed without the v",
         [&] {
             manifest.version = "v1.9.0";
             manifest.signature = sign_hex("1.9.0", manifest.sha256);
         },
         "update aborted: release signature does not match (authenticity check failed)"},
        {"signed by another key",
         [&] {
             crypto_sign_keypair(public_key, secret_key);  // the setup keeps the first key
             manifest.signature = sign_hex("1.9.0", manifest.sha256);
         },
         "update aborted: release signature does not match (authenticity check failed)"},
        {"base made of slashes", [&] { base_url = "///"; }, "no update endpoint configured"},
        {"unknown executable",
         [&] {
             setup.system.executable_path = [](std::string& error) {
                 error = "gone";
                 return std::optional<fs::path>();
             };
         },
         "cannot locate current exe: gone"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SelfUpdateTest::SetUp();
        item.arrange();
        EXPECT_EQ(install(), item.message);
        expect_running_build_kept();
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(SelfUpdateTest, ATransportFailureGivesTheFriendlyText) {
    base_url = testing::closed_port_url("");
    auto failure = install();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("Request failed: ", 0), 0u) << *failure;
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, NoAuthorizationWithABlankKey) {
    api_key = "  ";
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(service.requests().at(0).header("Authorization"), "");
}

TEST_F(SelfUpdateTest, ANewFileThatCannotBeCreatedFailsAfterEightPauses) {
    setup.system.create_file = [](const fs::path&, fs::perms, std::string& error) {
        error = "Permission denied";
        return -1;
    };
    EXPECT_EQ(install(),
              "cannot write the download next to the app (Permission denied). The app may be in a "
              "write-protected folder — move tidebell_agent to a normal folder such as Downloads, "
              "or allow it in your antivirus, then try again.");
    std::vector<std::chrono::milliseconds> expected;
    for (int n = 1; n <= 8; ++n)
        expected.emplace_back(150 * n);
    EXPECT_EQ(pauses, expected);
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, AFailedWriteDeletesTheNewFile) {
    setup.system.write_some = [](int, const char*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_EQ(install(), "cannot write temp file: No space left on device");
    expect_running_build_kept();

    setup.system.write_some = [](int, const char*, std::size_t) -> long { return 0; };
    EXPECT_EQ(install(), "cannot write temp file: failed to write whole buffer");
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, AnInterruptedWriteIsRepeated) {
    bool interrupted = false;
    auto real_write = setup.system.write_some;
    setup.system.write_some = [&](int fd, const char* data, std::size_t size) -> long {
        if (!interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1;
        }
        return real_write(fd, data, size);
    };
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(read_file(exe), build);
}

TEST_F(SelfUpdateTest, ARunningBuildThatCannotBeMovedAsideStaysUntouched) {
    setup.system.rename = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::device_or_resource_busy);
    };
    auto failure = install();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("cannot move the current build aside (Device or resource busy). "
                             "This is almost always antivirus locking tidebell_agent",
                             0),
              0u)
        << *failure;
    EXPECT_EQ(pauses.size(), 8u);
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, ANewBuildThatCannotBePlacedPutsTheRunningOneBack) {
    auto real_rename = setup.system.rename;
    setup.system.rename = [&](const fs::path& from, const fs::path& to) {
        if (from == new_path) return std::make_error_code(std::errc::permission_denied);
        return real_rename(from, to);
    };
    auto failure = install();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("cannot install the update (Permission denied). This is almost "
                             "always antivirus holding the new file — allow tidebell_agent",
                             0),
              0u)
        << *failure;
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, ANewBuildThatCannotStartIsReplacedByThePreviousOne) {
    start_error = "Exec format error";
    EXPECT_EQ(install(),
              "cannot start the new build (Exec format error); the previous build was kept");
    EXPECT_EQ(started, std::vector<fs::path>{exe});
    expect_running_build_kept();
}

TEST_F(SelfUpdateTest, TheThreadReportsAFailureInItsState) {
    manifest.sha256 = sha256_hex("other");
    testing::JoiningStarter threads;
    UpdateProgress handle = start_self_update(manifest, setup, threads.starter());
    threads.join_all();
    EXPECT_EQ(handle->copy(), UpdateState(UpdateFailed{"checksum mismatch"}));

    auto refused = [](std::string, std::function<void()>) {
        return ThreadStart(false, "no threads");
    };
    handle = start_self_update(manifest, setup, refused);
    EXPECT_EQ(handle->copy(),
              UpdateState(UpdateFailed{"cannot start the update thread: no threads"}));
}

// The whole installation in a child process, with the real swap, start and exit: the child
// ends with status 0 and the new build, started without arguments or inherited descriptors,
// leaves its marker.
TEST_F(SelfUpdateTest, AChildProcessSwapsStartsTheNewBuildAndExits) {
    const std::string probe = read_file(TIDEBELL_UPDATE_PROBE);
    ASSERT_FALSE(probe.empty());
    serve(probe);
    SelfUpdateSetup real;
    real.public_key = setup.public_key;
    real.endpoint = setup.endpoint;
    real.system.executable_path = setup.system.executable_path;

    EXPECT_EXIT(install_update(manifest, progress, real), ::testing::ExitedWithCode(0), "");

    // The probe runs on its own; wait for its line, a few seconds at most.
    const fs::path marker = dir.path() / "probe_ran";
    std::string written;
    for (int i = 0; i < 200 && (written.empty() || written.back() != '\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        written = read_file(marker);
    }
    EXPECT_EQ(written, "args=0 fds=0\n");
    EXPECT_EQ(read_file(exe), probe);
    EXPECT_EQ(read_file(old_path), kOldBuild);
    EXPECT_FALSE(fs::exists(new_path));
}

// --- The manifest ----------------------------------------------------------------------------

TEST_F(SelfUpdateTest, ReadsTheManifest) {
    service.on("GET", "/api/monitor/version",
               CannedResponse{200, R"({"version":" 1.9.0 ","sha256":"AB","size":123,"notes":"n",)"
                                   R"("signature":"cd","other":1})"});
    base_url += "///";
    auto fetched = fetch_update_manifest(StatsEndpoint{base_url, ""});
    ASSERT_TRUE(std::holds_alternative<UpdateManifest>(fetched));
    EXPECT_EQ(std::get<UpdateManifest>(fetched), (UpdateManifest{"1.9.0", "AB", 123, "n", "cd"}));
    EXPECT_EQ(service.requests().at(0).path, "/api/monitor/version");
    EXPECT_EQ(service.requests().at(0).header("Authorization"), "");
}

TEST_F(SelfUpdateTest, ManifestFailuresAndOddMembers) {
    struct Case {
        int status;
        const char* body;
        ManifestResult expected;
    };
    const Case cases[] = {
        {200, "[1]", std::string("the version manifest is not valid JSON")},
        {200, "3", std::string("the version manifest is not valid JSON")},
        {200, "null", std::string("the version manifest is not valid JSON")},
        {200, "{nope", std::string("the version manifest is not valid JSON")},
        {404, "{}", std::string("server answered HTTP 404")},
        {200, "{}", UpdateManifest{}},
        {200, R"({"size":1.5,"version":7})", UpdateManifest{}},
        {200, R"({"size":-3})", UpdateManifest{}},
        {200, R"({"size":"123"})", UpdateManifest{}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.body);
        service.on("GET", "/api/monitor/version", CannedResponse{item.status, item.body});
        EXPECT_EQ(fetch_update_manifest(StatsEndpoint{base_url, api_key}), item.expected);
    }
    EXPECT_EQ(fetch_update_manifest(StatsEndpoint{"//", api_key}),
              ManifestResult(std::string("no update endpoint configured")));
}

// --- Helpers ---------------------------------------------------------------------------------

TEST(DecodeHexOrBase64, ReadsBothFormsAndRefusesTheRest) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"0aFf", Bytes{0x0A, 0xFF}},
        {" 00ff\n", Bytes{0x00, 0xFF}},
        {"abcd", Bytes{0xAB, 0xCD}},  // even-length hex digits are always hex
        {"abc", Bytes{0x69, 0xB7}},   // odd: base64, leftover bits dropped
        {"+/-_", Bytes{0xFB, 0xFF, 0xBF}},
        {"AQID\nBA==", Bytes{1, 2, 3, 4}},
        {"AQIDBA", Bytes{1, 2, 3, 4}},
        {"AQ = ID", Bytes{1, 2, 3}},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"==", std::nullopt},
        {"AQ*D", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(decode_hex_or_base64(item.text), item.expected);
    }
}

TEST(VerifyReleaseSignature, ChecksTheKeyBeforeTheSignature) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const std::string key = hex(pk, sizeof pk);
    unsigned char raw[crypto_sign_BYTES];
    crypto_sign_detached(raw, nullptr, reinterpret_cast<const unsigned char*>("m"), 1, sk);
    const std::vector<std::uint8_t> signature(raw, raw + sizeof raw);

    EXPECT_EQ(verify_release_signature("m", signature, key), "");
    EXPECT_EQ(verify_release_signature("n", signature, key),
              "release signature does not match (authenticity check failed)");
    EXPECT_EQ(verify_release_signature("m", signature, "*"),
              "RELEASE_PUBKEY is not valid hex/base64");
    EXPECT_EQ(verify_release_signature("m", signature, key.substr(2)),
              "RELEASE_PUBKEY must be 32 bytes, got 31");
    // The identity point has small order: no key of a signer.
    const std::string small_order = "01" + std::string(62, '0');
    EXPECT_EQ(verify_release_signature("m", signature, small_order)
                  .rfind("RELEASE_PUBKEY is not a valid Ed25519 key: ", 0),
              0u);
    EXPECT_EQ(verify_release_signature("m", {1, 2, 3}, key), "signature must be 64 bytes, got 3");
}

TEST(ReleasePubkey, IsAKeyTheVerifierTakes) {
    const std::vector<std::uint8_t> zeros(64, 0);
    EXPECT_EQ(verify_release_signature("m", zeros, RELEASE_PUBKEY),
              "release signature does not match (authenticity check failed)");
}

TEST(HasExecutableHeader, WantsTheElfMagic) {
    TempDir dir;
    EXPECT_TRUE(has_executable_header(dir.write("elf", std::string("\x7F") + "ELF\x02")));
    EXPECT_TRUE(has_executable_header(dir.write("exact", std::string("\x7F") + "ELF")));
    EXPECT_FALSE(has_executable_header(dir.write("mz", "MZ\x90\x00 more")));
    EXPECT_FALSE(has_executable_header(dir.write("short",
                                                 "\x7F"
                                                 "E")));
    EXPECT_FALSE(has_executable_header(dir.path() / "missing"));
}

TEST(RetriedFileOperations, PauseAfterEachFailureAndReturnTheLastError) {
    std::vector<std::chrono::milliseconds> pauses;
    SelfUpdateSystem system;
    system.sleep = [&](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    int calls = 0;
    system.remove = [&](const fs::path&) {
        return ++calls < 3 ? std::make_error_code(std::errc::device_or_resource_busy)
                           : std::error_code();
    };
    EXPECT_FALSE(remove_file_with_retry("x", system));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(150),
                                                              std::chrono::milliseconds(300)}));
    pauses.clear();
    system.rename = [&](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::permission_denied);
    };
    EXPECT_EQ(rename_with_retry("a", "b", system),
              std::make_error_code(std::errc::permission_denied));
    ASSERT_EQ(pauses.size(), 8u);
    EXPECT_EQ(pauses.front(), std::chrono::milliseconds(150));
    EXPECT_EQ(pauses.back(), std::chrono::milliseconds(1200));
}

TEST(RealSelfUpdateSystem, StartsAProgramWithoutWaitingAndNamesAFailure) {
    const SelfUpdateSystem system = real_self_update_system();
    EXPECT_EQ(system.start_program("/bin/true"), "");
    EXPECT_NE(system.start_program("/nonexistent/tidebell_agent"), "");
}

}  // namespace
}  // namespace tidebell
