// A folder of replay files for the upload tests: files with given bytes or sizes (sparse) and
// modification times, and a check that every file still has the bytes and the time it was
// written with, since uploads must only ever read the user's replays.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/fnv1a.hpp"
#include "support/env_guard.hpp"

namespace tidebell::testing {

class ReplayFolder {
  public:
    const std::filesystem::path& path() const { return dir_.path(); }

    // Writes the file and sets its modification time when given.
    std::filesystem::path write(const std::string& name, const std::string& bytes,
                                std::optional<std::filesystem::file_time_type> modified = {}) {
        const std::filesystem::path file = dir_.write(name, bytes);
        return remember(file, modified);
    }

    // A sparse file of `size` zero bytes: large sizes without writing them.
    std::filesystem::path sparse(const std::string& name, std::uintmax_t size,
                                 std::optional<std::filesystem::file_time_type> modified = {}) {
        const std::filesystem::path file = dir_.write(name, "");
        std::filesystem::resize_file(file, size);
        return remember(file, modified);
    }

    // Every file written is there with its bytes and modification time, and nothing else is.
    void expect_unchanged() const {
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path())) {
            ++entries;
            EXPECT_TRUE(written_.contains(entry.path()) || others_.contains(entry.path()))
                << "new entry " << entry.path();
        }
        EXPECT_EQ(entries, written_.size() + others_.size()) << "an entry went missing";
        for (const auto& [file, state] : written_) {
            EXPECT_EQ(digest(file), state.first) << file << " changed";
            std::error_code ec;
            EXPECT_EQ(std::filesystem::last_write_time(file, ec), state.second)
                << file << " was touched";
        }
    }

    // A symbolic link in the folder; the folder check expects it to stay.
    void link(const std::string& name, const std::filesystem::path& target) {
        std::filesystem::create_symlink(target, path() / name);
        others_[path() / name] = target;
    }

    // A sub-folder; the folder check expects it to stay.
    void folder(const std::string& name) {
        std::filesystem::create_directory(path() / name);
        others_[path() / name] = std::filesystem::path();
    }

  private:
    static std::uint64_t digest(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::uint64_t hash = kFnv1aOffsetBasis;
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            hash = fnv1a64_update(hash,
                                  std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        return hash;
    }

    std::filesystem::path remember(const std::filesystem::path& file,
                                   std::optional<std::filesystem::file_time_type> modified) {
        if (modified) std::filesystem::last_write_time(file, *modified);
        written_[file] = {digest(file), std::filesystem::last_write_time(file)};
        return file;
    }

    TempDir dir_;
    std::map<std::filesystem::path, std::pair<std::uint64_t, std::filesystem::file_time_type>>
        written_;
    std::map<std::filesystem::path, std::filesystem::path> others_;
};

}  // namespace tidebell::testing
