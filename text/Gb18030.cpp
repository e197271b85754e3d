#include "Gb18030.h"

#include <iconv.h>

namespace ds {

namespace {

// One conversion descriptor for one call.
class Converter {
public:
    Converter() : cd_(::iconv_open("UTF-8", "GB18030")) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid()) {
            ::iconv_close(cd_);
        }
    }
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> Gb18030ToUtf8(std::string_view bytes) {
    const Converter converter;
    if (!converter.valid()) {
        return std::nullopt;
    }
    // A GB18030 character of one to four bytes is at most four bytes of UTF-8.
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(converter.get(), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace ds
