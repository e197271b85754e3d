// A shared library that leaves a file behind when it is loaded: the tests of hostile connection
// strings name it as the ODBC driver and check that nothing loaded it. The file is the one named
// by the environment variable DS_LOADED_MARKER.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveTheMarker() {
    if (const char* file = std::getenv("DS_LOADED_MARKER")) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

}  // namespace
