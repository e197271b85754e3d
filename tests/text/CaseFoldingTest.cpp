#include "CaseFolding.h"

#include <gtest/gtest.h>

#include <string>

namespace ds {
namespace {

TEST(CaseFolding, FoldsEachCharacterToOne) {
    const struct {
        char32_t from;
        char32_t to;
    } cases[] = {
        {U'A', U'a'},
        {U'a', U'a'},
        {U'Z', U'z'},
        {U'1', U'1'},
        {U'\u00C9', U'\u00E9'},  // É
        {U'\u00DF', U'\u00DF'},  // ß: its folding "ss" is a full one, not a simple one
        {U'\u1E9E', U'\u00DF'},  // ẞ
        {U'\u03A3', U'\u03C3'},
        {U'\u03C2', U'\u03C3'},          // Σ and final ς fold to σ
        {U'\u0130', U'\u0130'},          // İ: only a Turkic folding (status T)
        {U'\u212A', U'k'},               // Kelvin sign
        {U'\u4E2D', U'\u4E2D'},          // 中
        {U'\U00010400', U'\U00010428'},  // Deseret
        {U'\U0001E900', U'\U0001E922'},  // Adlam
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(FoldCase(c.from)), static_cast<unsigned>(c.to))
            << std::hex << static_cast<unsigned>(c.from);
    }
}

TEST(CaseFolding, ComparesNamesWithLetterCaseIgnored) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Orders", "ORDERS", 0},
        {"Straße", "STRASSE", 1},  // no full folding: ß against S
        {"ÉCOLE", "école", 0},
        {"Σίσυφος", "ΣΊΣΥΦΟΣ", 0},
        {"订单", "订单", 0},
        {"a", "ab", -1},
        {"", "", 0},
        {"b", "A", 1},
        // UTF-16 order: a character above U+FFFF (surrogates D800-DFFF) before U+FFFD.
        {"\U0001F600", "\uFFFD", -1},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", 0},  // Deseret capital and small long I
        {"\xFF", "\uFFFD", 0},                        // a malformed byte reads as U+FFFD
        {"\xEF\xBB\xBFOrders", "orders", 0},          // a leading byte-order mark is skipped
    };
    for (const auto& c : cases) {
        const int result = CompareIgnoringCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(CaseFolded(c.a) == CaseFolded(c.b), c.sign == 0) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace ds
