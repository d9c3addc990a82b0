// Test helpers for the process environment and the settings folder.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tidebell::testing {

// Sets or clears environment variables and restores every one it touched when destroyed.
class EnvGuard {
  public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

  private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh temporary folder, removed with everything in it when destroyed.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder (creating parents) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

// A temporary settings folder: APPDATA points at a fresh folder for the guard's lifetime,
// and the variables that change what the program reads are cleared (the session bus's among
// them, so no test reaches the desktop's).
class TempSettings {
  public:
    TempSettings();

    // The program's settings folder ("<APPDATA>/TidebellMonitor").
    std::filesystem::path dir() const;
    std::filesystem::path file(const std::string& name) const { return dir() / name; }
    EnvGuard& env() { return env_; }

  private:
    TempDir root_;
    EnvGuard env_;
};

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);

}  // namespace tidebell::testing
