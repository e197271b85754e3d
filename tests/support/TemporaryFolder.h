// A fresh folder under the system's temporary folder for one test, removed with everything in
// it (folders made unreadable by the test included).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace ds {

// Ties a folder's life to the object's scope: the constructor creates it on disk, and the
// destructor deletes whatever the test left there.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix = "datascript-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern then
        // holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    // A copy would delete the same folder a second time, perhaps while the other object still uses
    // it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
            if (entry.is_directory(error)) {
                // The walk yields a folder before entering it, so the rights added here let the
                // next step open it.
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
            }
        }
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }
    // Only joins the paths and creates nothing; an absolute name would replace path_ altogether.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace ds
