// Holds the case folding of names to what QtCore gave for the same texts, code point by code
// point: the foldings, the comparisons of every pair of characters that QtCore folds alike,
// each character against its neighbours and case partners, mixed texts and malformed bytes.
#include <gtest/gtest.h>
#include <QChar>
#include <QString>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CaseFolding.h"

namespace ds {
namespace {

// Leaves out the surrogates D800 to DFFF, which stand for no character of their own and have no
// UTF-8 form: 0xD7FF and 0xE000 pass, 0xD800 does not. The loops over the whole code space use it
// to step across that gap.
bool IsScalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// The count of 1 is needed for U+0000: without it the text would be read up to a terminating zero
// and come out empty.
std::string Utf8(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

// The lengths are passed so that a NUL inside a text does not end it. Malformed bytes become
// U+FFFD on the way into QString, and the order is that of UTF-16 code units, so
// CompareIgnoringCase has to reproduce both.
int QtCompare(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
        .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                 Qt::CaseInsensitive);
}

// Takes the same way through QString as QtCompare, so malformed bytes come back as the UTF-8 of
// U+FFFD and not as they went in.
std::string QtFolded(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toCaseFolded()
        .toStdString();
}

// The result and QtCore's, exactly: the value, not only its sign, since callers may keep it.
void ExpectSameComparison(const std::string& a, const std::string& b, int& failures) {
    const int ours = CompareIgnoringCase(a, b);
    const int qt = QtCompare(a, b);
    // The counter goes up on every mismatch, but only the first 20 print a message. With 25
    // mismatches the log holds 20 of them, and the caller's final check of `failures` still shows
    // 25. The caller owns the counter, so one limit covers a whole test.
    if (ours != qt && ++failures <= 20) {
        ADD_FAILURE() << "\"" << a << "\" / \"" << b << "\": " << ours << ", QtCore " << qt;
    }
}

TEST(CaseFoldingAgainstQtCore, FoldsEveryCodePointAsQtCore) {
    int failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!IsScalar(c)) {
            continue;
        }
        const std::string text = Utf8(c);
        const std::string expected = QtFolded(text);
        // Text folding and single-character folding are checked apart but share one counter, so a
        // code point that is wrong in both counts twice.
        if (CaseFolded(text) != expected && ++failures <= 20) {
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " folds to \""
                          << CaseFolded(text) << "\", QtCore \"" << expected << "\"";
        }
        // Holds one folded code point against QtCore's whole folded text, so this would also fail
        // if QtCore turned a character into several.
        if (Utf8(FoldCase(c)) != expected && ++failures <= 20) {
            ADD_FAILURE() << std::hex << "FoldCase(U+" << static_cast<unsigned>(c) << ")";
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(CaseFoldingAgainstQtCore, ComparesEveryPairOfCharactersThatQtCoreFoldsAlike) {
    // Groups the code points by what QtCore folds them to. The key k, for example, gets K, k and
    // the Kelvin sign U+212A.
    std::map<char32_t, std::vector<char32_t>> classes;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (IsScalar(c)) {
            classes[QChar::toCaseFolded(c)].push_back(c);
        }
    }
    int failures = 0;
    int pairs = 0;
    for (const auto& [folded, members] : classes) {
        // A group of one is a character that shares its folding with no other, so there is no pair
        // to compare.
        if (members.size() < 2) {
            continue;
        }
        // Takes ordered pairs, each character with itself included, so both argument orders are
        // tried: the three members under k make 9 comparisons.
        for (const char32_t a : members) {
            for (const char32_t b : members) {
                ExpectSameComparison(Utf8(a), Utf8(b), failures);
                ++pairs;
            }
        }
    }
    // A floor for the number of pairs, so that the test cannot pass because the grouping came out
    // empty or nearly so.
    EXPECT_GT(pairs, 2800);
    EXPECT_EQ(failures, 0);
}

TEST(CaseFoldingAgainstQtCore, ComparesEveryCodePointWithItsNeighboursAndCasePartners) {
    // Fixed partners for every character. U+FFFF and U+10000 stand on the two sides of the point
    // where UTF-16 order and code point order part: U+10000 begins with the surrogate D800 and so
    // sorts before U+FFFF.
    const std::vector<std::string> probes = {"",       "a",          "Z",          "\u00E9",
                                             "\uFFFF", "\U00010000", "\U0001E921", "\u4E2D"};
    int failures = 0;
    char32_t previous = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // `previous` is left alone while the surrogates are skipped, so U+E000 is compared with
        // U+D7FF.
        if (!IsScalar(c)) {
            continue;
        }
        const std::string text = Utf8(c);
        ExpectSameComparison(text, Utf8(previous), failures);
        // The upper-case partner stands second here and the lower-case one first on the next line,
        // so folding is exercised on either side of the comparison.
        ExpectSameComparison(text, Utf8(QChar::toUpper(c)), failures);
        ExpectSameComparison(Utf8(QChar::toLower(c)), text, failures);
        // The x and X must fold alike before the character is reached, and the y makes the second
        // text longer. For b this compares "xb" with "XBy": where the characters match, the result
        // has to come from what is left over.
        ExpectSameComparison("x" + text, "X" + Utf8(QChar::toTitleCase(c)) + "y", failures);
        for (const std::string& probe : probes) {
            ExpectSameComparison(text, probe, failures);
        }
        previous = c;
    }
    EXPECT_EQ(failures, 0);
}

// Texts of a few characters from the cased scripts, with their letter case changed at random,
// and byte strings that are no UTF-8, from the lead and continuation bytes that go wrong.
TEST(CaseFoldingAgainstQtCore, ComparesMixedTextsAndMalformedBytesAsQtCore) {
    // The fixed seed, with plain remainders in place of a standard distribution, gives the same
    // texts on every run, so a reported failure can be repeated.
    std::mt19937 random(20240229);
    const std::vector<std::pair<char32_t, char32_t>> ranges = {
        {0x20, 0x7E},       {0xC0, 0x24F},      {0x370, 0x3FF},   {0x400, 0x52F},
        {0x1E00, 0x1FFF},   {0x2C00, 0x2C7F},   {0xA640, 0xA7FF}, {0xFF00, 0xFFFF},
        {0x10400, 0x104FF}, {0x1E900, 0x1E95F}, {0x4E00, 0x4E20}};
    // Picks a range first and then a character in it, so a short range is drawn as often as a long
    // one. No range touches the surrogates, so IsScalar is not needed here.
    const auto character = [&] {
        const auto& range = ranges[random() % ranges.size()];
        char32_t c = range.first + random() % (range.second - range.first + 1);
        switch (random() % 3) {
            case 0:
                return static_cast<char32_t>(QChar::toUpper(c));
            case 1:
                return static_cast<char32_t>(QChar::toLower(c));
            default:
                return c;
        }
    };
    int failures = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string a;
        std::string b;
        const int length = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < length; ++k) {
            const char32_t c = character();
            a += Utf8(c);
            // One time in four `b` gets an unrelated character; otherwise it gets `c` or its upper
            // case, half and half. Many pairs therefore agree for a while before they differ, or
            // differ in letter case alone.
            b += Utf8(random() % 4 == 0 ? character() : (random() % 2 ? QChar::toUpper(c) : c));
        }
        ExpectSameComparison(a, b, failures);
        // Ties the two functions together: texts fold to the same bytes exactly when QtCore
        // compares them as equal. This check is outside the counter, so each failure of it is
        // printed.
        EXPECT_EQ(CaseFolded(a) == CaseFolded(b), QtCompare(a, b) == 0) << a << " / " << b;
    }
    const std::string bytes[] = {"\x80", "\xBF", "\xC0", "\xC1", "\xC2", "\xDF",        "\xE0",
                                 "\xED", "\xEF", "\xBB", "\xF0", "\xF4", "\xF5",        "\xFF",
                                 "A",    "a",    "\xA0", "\x90", "\x8F", "\xEF\xBB\xBF"};
    for (int i = 0; i < 200000; ++i) {
        std::string a;
        std::string b;
        // Draws 0 to 5 pieces, so empty texts occur too. `a` and `b` are drawn independently, and
        // pieces can join into valid characters as well as broken ones.
        for (int k = static_cast<int>(random() % 6); k > 0; --k) {
            a += bytes[random() % std::size(bytes)];
        }
        for (int k = static_cast<int>(random() % 6); k > 0; --k) {
            b += bytes[random() % std::size(bytes)];
        }
        ExpectSameComparison(a, b, failures);
        // Adds to the same counter as the comparisons of both loops, so 20 messages are the limit
        // for the whole test.
        if (CaseFolded(a) != QtFolded(a) && ++failures <= 20) {
            ADD_FAILURE() << "folding of malformed bytes differs";
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace ds
