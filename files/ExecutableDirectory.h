// The folder of the running program, where its configuration files live.
#pragma once

#include <filesystem>

namespace ds {

// The folder that holds the running executable, resolved from /proc/self/exe. Throws FileError
// when it cannot be resolved.
std::filesystem::path ExecutableDirectory();

}  // namespace ds
