/*
 * Takes the folder from the kernel's link to the running executable, so neither the working
 * directory nor argv[0] affects the answer.
 */
#include "ExecutableDirectory.h"

#include <system_error>

#include "LineFile.h"

namespace ds {

std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        throw FileError("Cannot find the folder of the program: " + error.message());
    }
    return executable.parent_path();
}

}  // namespace ds
