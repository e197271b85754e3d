// The details of the window's message boxes in Chinese where the text is the tool's own: the
// failures that the tool words itself (a connection string it cannot use, a file it refuses, a
// stopped statement, the password key) are put into Chinese, with their names and paths kept.
// What a driver, the server or the operating system worded (a login refused, "Permission
// denied") stays as it came.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// `detail` with each of its lines that holds one of the tool's own texts in Chinese; other lines
// unchanged. A file failure's reason after ": " is translated where it is the tool's own.
std::string ChineseDetail(std::string_view detail);

}  // namespace ds
