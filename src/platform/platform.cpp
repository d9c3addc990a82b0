#include "platform/platform.hpp"

namespace tidebell::platform {

Platform& current() {
    static Platform instance = linux_platform();
    return instance;
}

ScopedPlatform::ScopedPlatform(Platform replacement) : previous_(current()) {
    current() = replacement;
}

ScopedPlatform::~ScopedPlatform() {
    current() = previous_;
}

}  // namespace tidebell::platform
