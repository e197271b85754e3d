// The temporary files and folders of a run that a forced exit removes. A run that ends normally,
// or unwinds after Ctrl-C, removes its temporary files itself; one that the signal watcher has to
// end at once (a call that does not return within the grace time) skips that unwinding, so the
// watcher removes the files and folders kept here, with what they hold, just before the process
// ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

namespace ds::cli {

class TemporaryFiles {
public:
    // Keeps one path until it ends (moved-from and default ones keep none).
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept : owner_(other.owner_), id_(other.id_) {
            other.owner_ = nullptr;
        }
        Registration& operator=(Registration&&) = delete;
        ~Registration();

    private:
        friend class TemporaryFiles;
        Registration(TemporaryFiles& owner, std::uint64_t id) : owner_(&owner), id_(id) {}
        TemporaryFiles* owner_ = nullptr;
        std::uint64_t id_ = 0;
    };

    TemporaryFiles() = default;
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    Registration keep(std::filesystem::path path);
    // Removes every file and folder kept, from any thread; for a process that ends at once.
    void removeAll() noexcept;

private:
    void forget(std::uint64_t id) noexcept;

    std::mutex mutex_;
    std::map<std::uint64_t, std::filesystem::path> paths_;
    std::uint64_t next_ = 1;
};

}  // namespace ds::cli
