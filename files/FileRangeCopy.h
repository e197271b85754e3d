// Copying a range of one file to another descriptor inside the kernel, so that the bytes never
// pass through this process: copy_file_range into a regular file, splice into a pipe, sendfile
// to anything else (and to a file of another file system), a buffer where the kernel refuses.
#pragma once

#include <cstdint>

namespace ds {

// Appends the `size` bytes of the regular file `from` that start at `offset` to `to`, at its
// file position (which moves past them); `from`'s own position does not move. Returns false with
// errno set when a read or a write fails (ENOSPC, EIO, EPIPE, EAGAIN ...), or EIO when `from`
// ends early; part of the bytes may then have been written.
bool CopyFileRange(int from, std::uint64_t offset, std::uint64_t size, int to) noexcept;

}  // namespace ds
