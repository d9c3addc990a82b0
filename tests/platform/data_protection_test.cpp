// The sealed store behind protected settings: a secret box under a per-user key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <thread>

#include "platform/linux/linux_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell::platform::linux_impl {
namespace {

namespace fs = std::filesystem;
using tidebell::testing::read_file;
using tidebell::testing::TempSettings;

// The settings folder is declared before the store, so it is set up first and removed last.
struct SealedStoreTest : ::testing::Test {
    TempSettings settings;
    SealedDataProtection store;

    fs::path key_file() const { return settings.file(".secret_key"); }
};

TEST_F(SealedStoreTest, RoundTripsAndNeverRepeatsABlob) {
    // The size is taken from the array, less its closing NUL, because building the string from the
    // pointer alone would stop at the inner NUL.
    const char raw[] = "token-\xC3\xA4-\x00-end";  // holds a NUL byte
    const std::string secret(raw, sizeof raw - 1);
    std::optional<std::string> first = store.protect(secret);
    std::optional<std::string> second = store.protect(secret);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);  // a fresh nonce every time
    EXPECT_EQ(first->find("token"), std::string::npos);
    EXPECT_EQ(store.unprotect(*first), secret);
    EXPECT_EQ(store.unprotect(*second), secret);
}

TEST_F(SealedStoreTest, KeyFileIsPrivateAndThirtyTwoBytes) {
    ASSERT_TRUE(store.protect("x"));
    struct stat info {};
    ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    // Checks that sealing leaves no temporary file beside the key.
    for (const auto& entry : fs::directory_iterator(settings.dir())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    }
}

TEST_F(SealedStoreTest, DamagedOrForeignBlobsDoNotOpen) {
    std::string blob = *store.protect("secret");
    std::string flipped = blob;
    // One changed bit must be enough: the box authenticates its content, so damage gives no value
    // at all rather than altered text.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    for (const std::string& bad : {flipped, blob.substr(0, blob.size() - 1), blob.substr(0, 10),
                                   std::string(), std::string(60, '\0')}) {
        EXPECT_EQ(store.unprotect(bad), std::nullopt);
    }
    // Another user's key (a different key file) opens nothing of ours.
    std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << std::string(32, 'k');
    EXPECT_EQ(store.unprotect(blob), std::nullopt);
}

TEST_F(SealedStoreTest, OpeningWithoutAKeyFileFailsAndCreatesNone) {
    std::string blob = *store.protect("secret");
    fs::remove(key_file());
    EXPECT_EQ(store.unprotect(blob), std::nullopt);
    // A new key could not open the old blob, so opening must not leave one behind.
    EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(SealedStoreTest, MalformedKeyFileIsReplacedWhenSealing) {
    fs::create_directories(settings.dir());
    // Five bytes instead of 32. The temporary stream closes at the end of the statement, so the
    // store finds the text already written.
    std::ofstream(key_file(), std::ios::binary) << "short";
    std::optional<std::string> blob = store.protect("secret");
    ASSERT_TRUE(blob);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    EXPECT_EQ(store.unprotect(*blob), "secret");
}

// No key file exists yet, so the threads race to create it. Had one of them sealed with a key that
// another then replaced, its blob would no longer open below.
TEST_F(SealedStoreTest, ThreadsSealingAtOnceShareOneKey) {
    std::vector<std::optional<std::string>> blobs(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        threads.emplace_back([&, i] { blobs[i] = store.protect("s" + std::to_string(i)); });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        ASSERT_TRUE(blobs[i]);
        EXPECT_EQ(store.unprotect(*blobs[i]), "s" + std::to_string(i));
    }
}

}  // namespace
}  // namespace tidebell::platform::linux_impl
