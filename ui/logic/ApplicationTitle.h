// The application's title, the caption of the plain message box and of the general error report.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// The executable's file name (without its folder) cut at its first ".", with every character
// after the first in lower case: "DataScript.exe" gives "Datascript".
std::string ApplicationTitle(std::string_view executableFileName);

}  // namespace ds
