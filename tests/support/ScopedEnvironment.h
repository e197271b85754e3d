// Environment variables set for one scope, so that a test owns the folders it reads and writes:
// the user's home and configuration folders above all, where the program keeps its password key.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace ds {

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Points HOME at `root`/home and XDG_CONFIG_HOME at `root`/config until the end of the scope, so
// that nothing the test runs reads or writes the user's own configuration or key. The folders
// are made by whoever needs them, as the program makes them.
class ScopedUserFolders {
public:
    explicit ScopedUserFolders(const std::filesystem::path& root)
        : home_("HOME", (root / "home").string()),
          config_("XDG_CONFIG_HOME", (root / "config").string()) {}

    // The two settings as NAME=VALUE entries, for a program the test starts.
    static std::string homeEntry() { return std::string("HOME=") + std::getenv("HOME"); }
    static std::string configEntry() {
        return std::string("XDG_CONFIG_HOME=") + std::getenv("XDG_CONFIG_HOME");
    }

private:
    ScopedEnv home_;
    ScopedEnv config_;
};

}  // namespace ds
