#include "linux_platform.hpp"

namespace tidebell::platform::linux_impl {

// Placeholder until the sealed store lands: protection is reported unavailable, so callers
// never write a secret in clear.
std::optional<std::string> SealedDataProtection::protect(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> SealedDataProtection::unprotect(const std::string&) {
    return std::nullopt;
}

}  // namespace tidebell::platform::linux_impl
