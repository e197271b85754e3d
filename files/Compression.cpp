/*
 * Turns pieces of data into one gzip or zstd stream, and reads the method and level from a file
 * name's ending or a setting's text. MakeCompressor picks the stream class; its caller then calls
 * compress() as often as needed and finish() once, last, because bytes the library holds back may
 * come out only there. Both classes lengthen the caller's string by OutputPiece, let the library
 * write into the new room and cut the string to what was written, so bytes already in it stay in
 * front.
 */
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#if DS_WITH_ZSTD
#include <zstd.h>
#endif

namespace ds {

namespace {

// Folds A to Z only, whatever the locale; other bytes must match exactly. The sizes are compared
// first because std::equal would otherwise read past a shorter `b`.
bool SameAscii(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Output is made in pieces of this size.
constexpr std::size_t OutputPiece = std::size_t{1} << 17;

// The size test must come first: for a shorter text the subtraction would wrap and substr() would
// throw. For "a.GZ" and ".gz" the tail starts at 4 - 3 = 1.
bool EndsWithAscii(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           SameAscii(text.substr(text.size() - ending.size()), ending);
}

// RFC 1952 gzip through zlib's deflate: the header zlib writes holds no time and no name, so the
// same script gives the same file.
class GzipCompressor final : public Compressor {
public:
    explicit GzipCompressor(int level) {
        // 15 + 16: a window of 32 KiB, in a gzip wrapper.
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("zlib cannot start a gzip stream");
        }
    }
    ~GzipCompressor() override { deflateEnd(&stream_); }
    // The zlib state behind stream_ has one owner; a copy would end it twice.
    GzipCompressor(const GzipCompressor&) = delete;
    GzipCompressor& operator=(const GzipCompressor&) = delete;

    void compress(std::string_view data, std::string& out) override { run(data, Z_NO_FLUSH, out); }
    void finish(std::string& out) override { run({}, Z_FINISH, out); }

private:
    // The body runs once even for empty data, which finish() relies on. Only the last part carries
    // the caller's flush: 2.5 GiB goes in as 1, 1 and 0.5 GiB, and a Z_FINISH on an earlier part
    // would end the stream too soon.
    void run(std::string_view data, int flush, std::string& out) {
        // zlib counts in uInt: hand large pieces over in parts.
        do {
            const std::size_t part = std::min<std::size_t>(data.size(), 1u << 30);
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            stream_.avail_in = static_cast<uInt>(part);
            data.remove_prefix(part);
            const int partFlush = data.empty() ? flush : Z_NO_FLUSH;
            for (;;) {
                const std::size_t used = out.size();
                out.resize(used + OutputPiece);
                // Set anew on each turn, since resize() may have moved the string's bytes.
                stream_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
                stream_.avail_out = static_cast<uInt>(OutputPiece);
                const int result = deflate(&stream_, partFlush);
                out.resize(used + OutputPiece - stream_.avail_out);
                // Z_BUF_ERROR is let through: it says only that no progress was possible, as when
                // empty data is compressed.
                if (result == Z_STREAM_ERROR) {
                    throw std::runtime_error("zlib failed to compress");
                }
                // Without a flush, a full output piece may mean more is waiting, so the loop goes
                // on until the input is used up and room is left. When finishing, only
                // Z_STREAM_END shows that the trailer is out.
                if (partFlush == Z_FINISH ? result == Z_STREAM_END
                                          : stream_.avail_in == 0 && stream_.avail_out != 0) {
                    break;
                }
            }
        } while (!data.empty());
    }

    z_stream stream_{};
};

#if DS_WITH_ZSTD
// zstd with workers of its own: the library compresses on several threads while this one hands
// it the next bytes, so compressing keeps up with making the lines.
class ZstdCompressor final : public Compressor {
public:
    // Uses half the hardware threads, from 1 to 8: 6 give 3, 32 give 8, and an unknown count,
    // reported as 0, gives 1.
    explicit ZstdCompressor(int level) : context_(ZSTD_createCCtx()) {
        if (context_ == nullptr) {
            throw std::runtime_error("libzstd cannot start a zstd stream");
        }
        check(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level));
        // Ends the frame with a checksum of the content, by which a decoder can detect damage.
        check(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1));
        // A library built without threads refuses workers; it then compresses on this thread.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
        (void)ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, static_cast<int>(threads));
    }
    ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }
    ZstdCompressor(const ZstdCompressor&) = delete;
    ZstdCompressor& operator=(const ZstdCompressor&) = delete;

    void compress(std::string_view data, std::string& out) override {
        ZSTD_inBuffer input{data.data(), data.size(), 0};
        // One call may take only part of the input, so it repeats until all is taken; output may
        // still wait inside the context for finish().
        while (input.pos < input.size) {
            step(input, ZSTD_e_continue, out);
        }
    }

    void finish(std::string& out) override {
        ZSTD_inBuffer input{nullptr, 0, 0};
        // With ZSTD_e_end the result is a lower bound on the bytes still to flush; 0 means the
        // frame is complete.
        while (step(input, ZSTD_e_end, out) != 0) {
        }
    }

private:
    // libzstd returns errors and ordinary results in the same size_t, so each result passes
    // through here before it is used.
    static std::size_t check(std::size_t result) {
        if (ZSTD_isError(result)) {
            throw std::runtime_error(std::string("libzstd: ") + ZSTD_getErrorName(result));
        }
        return result;
    }

    std::size_t step(ZSTD_inBuffer& input, ZSTD_EndDirective directive, std::string& out) {
        const std::size_t used = out.size();
        out.resize(used + OutputPiece);
        ZSTD_outBuffer output{out.data() + used, OutputPiece, 0};
        const std::size_t result = ZSTD_compressStream2(context_, &output, &input, directive);
        // Trimmed before the check, so that a failure leaves no unwritten padding in `out`.
        out.resize(used + output.pos);
        return check(result);
    }

    ZSTD_CCtx* context_;
};
#endif

}  // namespace

// Answers by the name alone, even for a method this build cannot write; CompressionBuiltIn tells
// that.
std::optional<Compression> CompressionOfName(std::string_view fileName) {
    if (EndsWithAscii(fileName, ".gz")) {
        return Compression::Gzip;
    }
    if (EndsWithAscii(fileName, ".zst")) {
        return Compression::Zstd;
    }
    return std::nullopt;
}

std::optional<CompressionSetting> ReadCompression(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Without a colon, npos makes this the whole text; "zstd:19" gives "zstd" here and "19" below.
    const std::string_view name = text.substr(0, colon);
    CompressionSetting setting;
    for (const Compression method : {Compression::Gzip, Compression::Zstd}) {
        if (SameAscii(name, CompressionName(method))) {
            setting.method = method;
        }
    }
    // "none" ends here too, as the loop does not try it.
    if (setting.method == Compression::None) {
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        return setting;
    }
    const std::string_view level = text.substr(colon + 1);
    // At most two characters, all digits, so std::stoi can neither throw nor overflow; "gzip:",
    // "gzip:+5" and "gzip:100" are refused.
    if (level.empty() || level.size() > 2 ||
        level.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    setting.level = std::stoi(std::string(level));
    const LevelRange range = LevelsOf(setting.method);
    // "gzip:0" fails here, which keeps 0 free to mean the default level.
    if (setting.level < range.least || setting.level > range.most) {
        return std::nullopt;
    }
    return setting;
}

LevelRange LevelsOf(Compression method) {
    switch (method) {
        case Compression::Gzip:
            return {1, 9, 6};
        case Compression::Zstd:
            return {1, 19, 3};
        case Compression::None:
            break;
    }
    return {0, 0, 0};
}

const char* CompressionName(Compression method) {
    switch (method) {
        case Compression::Gzip:
            return "gzip";
        case Compression::Zstd:
            return "zstd";
        case Compression::None:
            break;
    }
    return "none";
}

bool CompressionBuiltIn(Compression method) {
#if DS_WITH_ZSTD
    (void)method;
    return true;
#else
    return method != Compression::Zstd;
#endif
}

std::unique_ptr<Compressor> MakeCompressor(const CompressionSetting& setting) {
    // Level 0 becomes the method's standard one, 6 for gzip and 3 for zstd; another level is
    // passed on without a range check.
    const int level = setting.level != 0 ? setting.level : LevelsOf(setting.method).standard;
    switch (setting.method) {
        case Compression::Gzip:
            return std::make_unique<GzipCompressor>(level);
        case Compression::Zstd:
#if DS_WITH_ZSTD
            return std::make_unique<ZstdCompressor>(level);
#else
            break;
#endif
        case Compression::None:
            break;
    }
    // Reached for None, and for zstd in a build without it.
    throw std::runtime_error(std::string("this build cannot write ") +
                             CompressionName(setting.method));
}

}  // namespace ds
