// A test fixture with a temporary settings folder and the fake platform services installed,
// for tests that read and write "config.json".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell::testing {

struct SettingsFolderTest : ::testing::Test {
    TempSettings settings;
    platform::fake::FakePlatform fake;
    platform::ScopedPlatform use{fake.view()};

    std::filesystem::path config() const { return settings.file("config.json"); }
    std::string crash_log() const { return read_file(settings.file("crash.log")); }
    void write_config(const std::string& text) const {
        std::filesystem::create_directories(settings.dir());
        std::ofstream(config(), std::ios::binary) << text;
    }
};

}  // namespace tidebell::testing
