// The ":Name" parameter parser. Promises: every parameter becomes one "?" (so the markers of the
// result are those of the text plus one per name), and every name is letters (non-ASCII ones too),
// digits and "_".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "ParameterParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ds::ParsedCommand parsed = ds::ParseParameters(text);
    const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    FUZZ_CHECK(marks(parsed.text) ==
               marks(text) + static_cast<std::ptrdiff_t>(parsed.names.size()));
    FUZZ_CHECK(parsed.text.size() <= text.size());
    for (const auto& name : parsed.names) {
        FUZZ_CHECK(!name.empty());
        for (unsigned char c : name) {
            FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c >= 0x80);
        }
    }
    return 0;
}
