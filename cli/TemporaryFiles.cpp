/*
 * Keeps paths in a map under rising numbers, each dropped when its Registration ends, or all
 * deleted by removeAll(). One mutex guards the map and the counter.
 */
#include "TemporaryFiles.h"

#include <system_error>
#include <utility>

namespace ds::cli {

TemporaryFiles::Registration::~Registration() {
    if (owner_) {
        owner_->forget(id_);
    }
}

TemporaryFiles::Registration TemporaryFiles::keep(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_++;
    paths_.emplace(id, std::move(path));
    return Registration(*this, id);
}

void TemporaryFiles::forget(std::uint64_t id) noexcept {
    std::lock_guard lock(mutex_);
    paths_.erase(id);
}

void TemporaryFiles::removeAll() noexcept {
    std::lock_guard lock(mutex_);
    for (const auto& [id, path] : paths_) {
        // Taking an error code keeps one failed removal from throwing and stopping the rest.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    paths_.clear();
}

}  // namespace ds::cli
