// File watches through inotify: one inotify instance per watch, watching the folder for the
// events that concern one file name in it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace tidebell::platform::linux_impl {

// Wakes on the file's creation, a close after writing, a rename into or out of the folder and its
// removal; a plain write without a close does not wake (the close that ends it does), so a file
// being written wakes its watcher once it is whole. Other files of the folder never wake it.
class InotifyFileWatcher final : public FileWatcher {
  public:
    std::unique_ptr<FileWatch> watch(const std::filesystem::path& folder,
                                     const std::string& file_name) override;
};

}  // namespace tidebell::platform::linux_impl
