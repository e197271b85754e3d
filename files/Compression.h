// Compressed script files: gzip through zlib, zstd through libzstd (on several threads), each a
// stream that takes the file's bytes piece by piece and gives the compressed bytes to write.
// The Windows build has no zstd (Debian packages no libzstd for MinGW-w64): there
// CompressionBuiltIn(Compression::Zstd) is false.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ds {

enum class Compression { None, Gzip, Zstd };

struct CompressionSetting {
    Compression method = Compression::None;
    int level = 0;  // 0: the method's default
    bool operator==(const CompressionSetting&) const = default;
};

// The method a file name's ending asks for: ".gz" gzip, ".zst" zstd (ASCII letter case
// ignored), nullopt for any other name.
std::optional<Compression> CompressionOfName(std::string_view fileName);

// "gzip", "zstd", "gzip:9", "zstd:19" (the method's name in ASCII letter case ignored, the level
// within LevelRange), or nullopt.
std::optional<CompressionSetting> ReadCompression(std::string_view text);

// The levels a method takes and the one it uses by default.
struct LevelRange {
    int least;
    int most;
    int standard;
};
LevelRange LevelsOf(Compression method);

// The method's name, as ReadCompression takes it.
const char* CompressionName(Compression method);

// Whether this build can write `method`.
bool CompressionBuiltIn(Compression method);

// A stream of one compressed file. Not for several threads at once.
class Compressor {
public:
    virtual ~Compressor() = default;
    // Appends to `out` what the stream gives for `data` (it may keep some of it back).
    virtual void compress(std::string_view data, std::string& out) = 0;
    // Appends to `out` the rest of the stream and its end.
    virtual void finish(std::string& out) = 0;
};

// The stream for `setting`, whose method must be built in and not None. Throws
// std::runtime_error with the library's reason when the stream cannot be set up.
std::unique_ptr<Compressor> MakeCompressor(const CompressionSetting& setting);

}  // namespace ds
