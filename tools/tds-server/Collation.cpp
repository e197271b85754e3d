#include "Collation.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "AsciiText.h"

namespace ds::tds {

namespace {

// Case-insensitive, width-insensitive, kana-insensitive, accent-sensitive: the flags of "_CI_AS".
constexpr std::uint8_t CiAs = 0xD0;

constexpr Collation Known[] = {
    {"SQL_Latin1_General_CP1_CI_AS", {0x09, 0x04, CiAs, 0x00, 0x34}, "CP1252"},
    {"Latin1_General_CI_AS", {0x09, 0x04, CiAs, 0x00, 0x00}, "CP1252"},
    {"Chinese_PRC_CI_AS", {0x04, 0x08, CiAs, 0x00, 0x00}, "CP936"},
};

class Iconv {
public:
    Iconv(std::string_view to, std::string_view from)
        : handle_(iconv_open(std::string(to).c_str(), std::string(from).c_str())) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("no conversion from " + std::string(from) + " to " +
                                     std::string(to));
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() { iconv_close(handle_); }

    // Converts as much of `in` as possible into `out`; returns false when it stopped at a
    // sequence that cannot be converted (`in` then starts with it).
    bool convert(std::string_view& in, std::string& out) {
        char buffer[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            std::size_t rc = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            int error = errno;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (rc == static_cast<std::size_t>(-1) && error != E2BIG) {
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t handle_;
};

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Every code page of Known holds ASCII as ASCII, so such text needs no conversion.
bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

const Collation& DefaultCollation() {
    return Known[0];
}

const Collation* FindCollation(std::string_view name) {
    for (const Collation& c : Known) {
        if (SameAscii(c.name, name)) {
            return &c;
        }
    }
    return nullptr;
}

std::string EncodeText(const Collation& collation, std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    Iconv conv(collation.charset, "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!conv.convert(utf8, out)) {
        out.push_back('?');
        std::size_t skip = Utf8SequenceLength(static_cast<unsigned char>(utf8.front()));
        utf8.remove_prefix(std::min(skip, utf8.size()));
    }
    return out;
}

std::string DecodeText(const Collation& collation, std::string_view bytes) {
    if (IsAscii(bytes)) {
        return std::string(bytes);
    }
    Iconv conv("UTF-8", collation.charset);
    std::string out;
    out.reserve(bytes.size());
    while (!conv.convert(bytes, out)) {
        out.append("\xEF\xBF\xBD");
        bytes.remove_prefix(1);
    }
    return out;
}

}  // namespace ds::tds
