#include "platform/linux/linux_platform.hpp"

namespace tidebell::platform {

Platform linux_platform() {
    static linux_impl::NoRegistry registry;
    static linux_impl::SealedDataProtection protection;
    static linux_impl::ProcFsProcessList processes;
    static linux_impl::XdgShell shell;
    static linux_impl::LinuxSystemPaths paths;
    static linux_impl::StatusNotifierTray tray;
    return Platform{&registry, &protection, &processes, &shell, &paths, &tray};
}

}  // namespace tidebell::platform
