// The ODBC API headers: unixODBC's on Linux, the Windows SDK's (which need windows.h first) on
// Windows, where odbc32 is the driver manager.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>
