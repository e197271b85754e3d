// The line reader of the configuration and list files. Promises: no line holds a line break or
// NUL, and the lines written in the files' format (each followed by CR LF) read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "LineFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = ds::SplitLines(bytes);
    std::string written;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        written += line;
        written += "\r\n";
    }
    FUZZ_CHECK(written.size() <= bytes.size() + 2 * lines.size());
    FUZZ_CHECK(ds::SplitLines(written) == lines);
    return 0;
}
