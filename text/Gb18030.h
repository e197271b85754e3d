// Reading text in GB18030, the code page of the Windows program whose list files users bring
// (GBK is part of it): through iconv on POSIX, the system's code page 54936 on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ds {

// The UTF-8 text of `bytes` read in GB18030; nullopt when they are not GB18030 (an invalid or
// cut sequence) or the system cannot read that code page.
std::optional<std::string> Gb18030ToUtf8(std::string_view bytes);

}  // namespace ds
