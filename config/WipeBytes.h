// Overwriting secret bytes in a way the compiler does not leave out.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <sodium.h>
#endif

namespace ds {

inline void WipeBytes(void* data, std::size_t size) {
#ifdef _WIN32
    ::SecureZeroMemory(data, size);
#else
    sodium_memzero(data, size);
#endif
}

}  // namespace ds
