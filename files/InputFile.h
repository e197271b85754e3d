// Reading a whole input file (the configuration files) without ever blocking on it: the file is
// opened without waiting, read only when it is a regular file, and only up to a size limit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ds {

inline constexpr std::size_t MaxInputFileSize = std::size_t{64} << 20;  // 64 MiB

// The bytes of `path`. Throws FileError "Cannot open file <path>" when it is missing or cannot be
// read, or (with the reason in systemReason) when it is no regular file, such as a pipe or a
// device, or holds more than `limit` bytes.
std::string ReadInputFile(const std::filesystem::path& path, std::size_t limit = MaxInputFileSize);

// The bytes of standard input, read to its end. Throws FileError "Cannot read standard input"
// when it cannot be read (the reason in systemReason) or holds more than `limit` bytes.
std::string ReadStandardInput(std::size_t limit = MaxInputFileSize);

}  // namespace ds
