/*
 * Hands out the Linux services as pointers to function-local statics, which are built on the first
 * call and shared by every later one, so callers must not delete them.
 */
#include "platform/linux/linux_platform.hpp"

#include "platform/linux/inotify_watch.hpp"

namespace tidebell::platform {

Platform linux_platform() {
    static linux_impl::NoRegistry registry;
    static linux_impl::SealedDataProtection protection;
    static linux_impl::ProcFsProcessList processes;
    static linux_impl::XdgShell shell;
    static linux_impl::LinuxSystemPaths paths;
    static linux_impl::StatusNotifierTray tray;
    static linux_impl::InotifyFileWatcher file_watcher;
    return Platform{&registry, &protection, &processes, &shell, &paths, &tray, &file_watcher};
}

}  // namespace tidebell::platform
