// The error of the last failed system call, as the platform keeps it: errno on POSIX, the
// thread's last Win32 error on Windows. FileError takes these numbers.
#pragma once

#include <string>

namespace ds {

int LastSystemError() noexcept;

// The error number of an input or output that moved no byte although the file was not at its end.
int InputOutputError() noexcept;

// The system's text for an error number of LastSystemError.
std::string SystemErrorText(int error);

}  // namespace ds
