// What a Windows path names besides files: devices. A plain write to "NUL", "CON" or "COM1" (in
// any folder, with any extension) or to a "\\.\" path reaches a device, never a file.
#pragma once

#include <filesystem>

namespace ds {

// Whether `path` names a device by its form: a "\\.\" or "\\?\GLOBALROOT" path, or a last
// component that is a reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$,
// CONOUT$), whatever its letter case, extension or trailing dots and blanks.
bool NamesADevice(const std::filesystem::path& path);

// The file handle's kind: true for a file on a disk (not a console, pipe or device).
bool IsDiskFile(void* handle);

}  // namespace ds
