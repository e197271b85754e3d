// Put before every source of the Windows test build: the few POSIX calls that the shared tests
// make for their temporary folders and environment variables, on the C runtime's equivalents,
// and windows.h ahead of the ODBC headers, which need it.
#pragma once

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

// windows.h names these, which the tests use as names.
#undef near
#undef far

inline char* mkdtemp(char* pattern) {
    if (::_mktemp_s(pattern, ::strlen(pattern) + 1) != 0 || ::_mkdir(pattern) != 0) {
        return nullptr;
    }
    return pattern;
}

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && ::getenv(name)) {
        return 0;
    }
    return ::_putenv_s(name, value);
}

inline int unsetenv(const char* name) {
    return ::_putenv_s(name, "");
}
