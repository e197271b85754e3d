/*
 * Builds the names of temporary files and recognises them again later. TemporaryName and
 * IsTemporaryName share the prefix, digit count and ending, so a change of format must keep both
 * in step.
 */
#include "TemporaryNames.h"

#include <algorithm>
#include <random>

namespace ds::replacement {

namespace {

// The longest name is 1 + 200 + 12 + 12 + 4 = 229 bytes. Targets alike in their first 200 bytes
// share a prefix.
constexpr std::size_t MaxNameInTemporary = 200;  // keeps the temporary name within NAME_MAX
constexpr std::string_view TemporaryMarker = ".datascript-";
constexpr std::string_view TemporaryEnd = ".tmp";
constexpr std::size_t SuffixDigits = 12;

}  // namespace

std::string TemporaryPrefix(std::string_view targetName) {
    return "." + std::string(targetName.substr(0, MaxNameInTemporary)) +
           std::string(TemporaryMarker);
}

std::string TemporaryName(std::string_view prefix) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device device;
    std::string name(prefix);
    for (std::size_t digits = 0; digits < SuffixDigits;) {
        // Each draw gives four digits from its low 16 bits, so SuffixDigits must stay a multiple
        // of 4.
        unsigned value = device();
        for (int j = 0; j < 4; ++j, ++digits) {
            name.push_back(Digits[value & 0xF]);
            value >>= 4;
        }
    }
    return name + std::string(TemporaryEnd);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) ||
        name.size() != prefix.size() + SuffixDigits + TemporaryEnd.size() ||
        !name.ends_with(TemporaryEnd)) {
        return false;
    }
    // The exact length checked above keeps this slice at 12 characters, clear of the ending.
    const std::string_view digits = name.substr(prefix.size(), SuffixDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace ds::replacement
