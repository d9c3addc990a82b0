// Protected settings on Linux: a libsodium secret box under a key derived from a random per-user
// key file in the settings folder (".secret_key", 32 bytes, mode 0600) and the machine id.
// A blob is the random nonce followed by the box; it opens only with the same key file on the
// same machine.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <string_view>

#include "core/files.hpp"
#include "core/text_util.hpp"
#include "platform/linux/linux_platform.hpp"

namespace tidebell::platform::linux_impl {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeyFileName = ".secret_key";
constexpr std::string_view kKeyPurpose = "tidebell-agent settings protection v1";
constexpr std::size_t kKeyFileBytes = 32;
static_assert(kKeyFileBytes == crypto_generichash_KEYBYTES);

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Serialises creating the key file within the process, so two threads never make two keys.
std::mutex key_file_mutex;

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

enum class KeyFileRead { Ok, Missing, Malformed, Failed };

KeyFileRead read_key_file(const fs::path& path, std::array<unsigned char, kKeyFileBytes>& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? KeyFileRead::Missing : KeyFileRead::Failed;
    std::array<unsigned char, kKeyFileBytes + 1> buffer{};
    std::size_t have = 0;
    while (have < buffer.size()) {
        ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            sodium_memzero(buffer.data(), buffer.size());
            return KeyFileRead::Failed;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bool ok = have == kKeyFileBytes;
    if (ok) std::copy_n(buffer.begin(), kKeyFileBytes, key.begin());
    sodium_memzero(buffer.data(), buffer.size());
    return ok ? KeyFileRead::Ok : KeyFileRead::Malformed;
}

// Writes a fresh random key to a private temporary file and publishes it under `path`:
// link() never replaces a key another process made first; `replace` (for a malformed key file,
// which can open nothing) renames over it.
bool create_key_file(const fs::path& path, bool replace) {
    fs::path temp = path;
    temp += ".tmp." + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::array<unsigned char, kKeyFileBytes> key{};
    randombytes_buf(key.data(), key.size());
    std::size_t done = 0;
    bool ok = true;
    while (done < key.size()) {
        ssize_t n = ::write(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    sodium_memzero(key.data(), key.size());
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (replace) {
            ok = ::rename(temp.c_str(), path.c_str()) == 0;
        } else {
            // EEXIST: another process won the race; its key is the one to use.
            ok = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
        }
    }
    ::unlink(temp.c_str());
    return ok;
}

std::string machine_id() {
    std::ifstream in("/etc/machine-id");
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return std::string(trim_ascii(line));
}

// The sealing key: the key file's bytes keyed over a purpose label and the machine id. With
// `create`, a missing (or malformed) key file is made first.
std::optional<SecretKey> sealing_key(bool create) {
    if (!sodium_ready()) return std::nullopt;
    fs::path path = config_dir() / kKeyFileName;
    std::array<unsigned char, kKeyFileBytes> file_key{};
    KeyFileRead state = read_key_file(path, file_key);
    if (state == KeyFileRead::Missing || state == KeyFileRead::Malformed) {
        if (!create) return std::nullopt;
        std::lock_guard lock(key_file_mutex);
        state = read_key_file(path, file_key);
        if (state == KeyFileRead::Missing || state == KeyFileRead::Malformed) {
            if (!create_key_file(path, state == KeyFileRead::Malformed)) return std::nullopt;
            state = read_key_file(path, file_key);
        }
    }
    if (state != KeyFileRead::Ok) return std::nullopt;

    std::string message(kKeyPurpose);
    message += '\n';
    message += machine_id();
    SecretKey key{};
    int failed = crypto_generichash(key.data(), key.size(),
                                    reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), file_key.data(), file_key.size());
    sodium_memzero(file_key.data(), file_key.size());
    if (failed != 0) return std::nullopt;
    return key;
}

}  // namespace

std::optional<std::string> SealedDataProtection::protect(const std::string& clear) {
    std::optional<SecretKey> key = sealing_key(true);
    if (!key) return std::nullopt;
    std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    int failed = crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                       reinterpret_cast<const unsigned char*>(clear.data()),
                                       clear.size(), nonce, key->data());
    sodium_memzero(key->data(), key->size());
    if (failed != 0) return std::nullopt;
    return blob;
}

std::optional<std::string> SealedDataProtection::unprotect(const std::string& blob) {
    if (blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    std::optional<SecretKey> key = sealing_key(false);
    if (!key) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data());
    std::size_t box_size = blob.size() - crypto_secretbox_NONCEBYTES;
    std::string clear(box_size - crypto_secretbox_MACBYTES, '\0');
    int failed = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                            nonce + crypto_secretbox_NONCEBYTES, box_size, nonce,
                                            key->data());
    sodium_memzero(key->data(), key->size());
    if (failed != 0) return std::nullopt;
    return clear;
}

}  // namespace tidebell::platform::linux_impl
