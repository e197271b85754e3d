// Holds the GB18030 reading of list-file entries to what QtCore's decoder (ICU) gave, which the
// window used before: every one-, two- and four-byte sequence decodes, or fails, the same way.
// The one known difference: QtCore follows GB18030-2000, which gave a few characters of two-byte
// codes a place in the private use area and their own code points four-byte codes; iconv follows
// GB18030-2005, which gives the two-byte codes those code points and drops the four-byte ones.
#include <gtest/gtest.h>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>
#include <set>
#include <string>

#include "Gb18030.h"

namespace ds {
namespace {

std::optional<std::string> QtDecoded(const std::string& bytes) {
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), std::ssize(bytes)));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text.toStdString();
}

bool InPrivateUseArea(const std::string& utf8) {
    const QString text = QString::fromStdString(utf8);
    return text.size() == 1 && text[0].unicode() >= 0xE000 && text[0].unicode() <= 0xF8FF;
}

TEST(Gb18030AgainstQtCore, EverySequenceReadsAsQtCoreReadIt) {
    int compared = 0;
    int failures = 0;
    std::set<std::string> moved;  // the characters that GB18030-2005 gave two-byte codes
    const auto check = [&](const std::string& bytes) {
        ++compared;
        const std::optional<std::string> ours = Gb18030ToUtf8(bytes);
        const std::optional<std::string> qt = QtDecoded(bytes);
        if (ours == qt) {
            return;
        }
        // GB18030-2005's own code point for what GB18030-2000 put in the private use area, and
        // the four-byte code that 2000 gave that character.
        if (ours && qt && bytes.size() == 2 && InPrivateUseArea(*qt) && !InPrivateUseArea(*ours)) {
            moved.insert(*ours);
            return;
        }
        if (!ours && qt && bytes.size() == 4 && moved.count(*qt) != 0) {
            return;
        }
        if (++failures <= 10) {
            std::string hex;
            for (unsigned char c : bytes) {
                hex += "0123456789ABCDEF"[c >> 4];
                hex += "0123456789ABCDEF"[c & 15];
            }
            ADD_FAILURE() << hex << ": ours " << (ours ? *ours : "(none)") << ", QtCore's "
                          << (qt ? *qt : "(none)");
        }
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
    }
    for (int a = 0x81; a <= 0xFE; ++a) {
        for (int b = 0x30; b <= 0xFF; ++b) {
            check({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    for (int a = 0x81; a <= 0xFE; ++a) {
        for (int b = 0x30; b <= 0x39; ++b) {
            for (int c = 0x81; c <= 0xFE; ++c) {
                for (int d = 0x30; d <= 0x39; ++d) {
                    check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)});
                }
            }
        }
    }
    // A text of several characters, and one cut in the middle of a character.
    check("\xB6\xA9\xB5\xA5 A\xC3\xF7\xCF\xB8");
    check("\xB6\xA9\xB5");
    EXPECT_EQ(failures, 0) << "of " << compared << " sequences";
}

}  // namespace
}  // namespace ds
