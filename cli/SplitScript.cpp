#include "SplitScript.h"

#include <algorithm>

#include "TextHelpers.h"
#include "Utf8Path.h"

namespace ds::cli {

namespace {

// At most this many bytes of a schema or name go into a file name.
constexpr std::size_t MaxNamePartBytes = 100;

// The bytes of the well-formed UTF-8 sequence of more than one byte that `text` starts with, or
// 0.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length != 0 && text.size() >= length && IsValidUtf8(text.substr(0, length)) ? length : 0;
}

void AppendSafe(std::string& out, std::string_view part) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < part.size();) {
        const auto c = static_cast<unsigned char>(part[i]);
        // A whole UTF-8 sequence is kept as it is; a byte that starts none (a name spelt by
        // hand, as --as-ordered takes it) is written "_", so that no byte of it, "/" included,
        // reaches the file name unchecked.
        const std::size_t length = c >= 0x80 ? Utf8SequenceLength(part.substr(i)) : 1;
        if (taken + std::max<std::size_t>(length, 1) > MaxNamePartBytes) {
            break;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || length > 1;
        if (plain) {
            out.append(part, i, length);
        } else {
            out.push_back('_');
        }
        const std::size_t used = std::max<std::size_t>(length, 1);
        taken += used;
        i += used;
    }
}

}  // namespace

std::string SplitFileName(std::size_t index, std::size_t count, const ResolvedTable& table) {
    std::string number = std::to_string(index + 1);
    const std::size_t digits = std::max<std::size_t>(4, std::to_string(count).size());
    number.insert(0, digits > number.size() ? digits - number.size() : 0, '0');
    std::string name = number + "_";
    AppendSafe(name, table.schema.empty() ? std::string("dbo") : table.schema);
    name += ".";
    AppendSafe(name, table.name);
    return name + ".sql";
}

bool IsSplitFileName(const std::string& name) {
    if (name == SplitLoadFileName) {
        return true;
    }
    const std::size_t underscore = name.find('_');
    return underscore >= 4 && underscore != std::string::npos && name.ends_with(".sql") &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(underscore),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The file of one table's block: its lines counted, shown to the progress where asked, and
// written atomically inside the folder.
class SplitScript::TableFile final : public LineSink {
public:
    TableFile(const std::filesystem::path& path, std::atomic<std::uint64_t>& rows,
              std::atomic<std::uint64_t>& bytes, bool severalRowsPerInsert,
              ScriptProgress* progress)
        : file_(path),
          rows_(rows),
          bytes_(bytes),
          severalRowsPerInsert_(severalRowsPerInsert),
          progress_(progress) {}

    void append(std::string_view line) override {
        if (progress_ != nullptr) {
            progress_->lineWritten(line);
        }
        if (line.starts_with("INSERT ")) {
            rows_.fetch_add(severalRowsPerInsert_ ? RowsOfInsertLine(line) : 1,
                            std::memory_order_relaxed);
        }
        file_.append(line);
    }

    void commit() {
        file_.commit();
        bytes_.store(file_.lineBytes(), std::memory_order_relaxed);
    }

private:
    AtomicLineFile file_;
    std::atomic<std::uint64_t>& rows_;
    std::atomic<std::uint64_t>& bytes_;
    bool severalRowsPerInsert_;
    ScriptProgress* progress_;
};

SplitScript::SplitScript(const std::filesystem::path& folder, std::size_t tables,
                         bool severalRowsPerInsert)
    : folder_(folder, IsSplitFileName),
      tableCount_(tables),
      severalRowsPerInsert_(severalRowsPerInsert),
      load_(std::make_unique<AtomicLineFile>(folder_.path() / SplitLoadFileName)),
      files_(tables),
      rows_(std::make_unique<std::atomic<std::uint64_t>[]>(tables)),
      bytes_(std::make_unique<std::atomic<std::uint64_t>[]>(tables)) {}

SplitScript::~SplitScript() = default;

ScriptFiles SplitScript::files(ScriptProgress* progress) {
    ScriptFiles files;
    // Each index has its own slot, so blocks made on several threads touch nothing shared.
    files.open = [this, progress](std::size_t index, const ResolvedTable& table) -> LineSink& {
        const std::filesystem::path path =
            folder_.path() / PathFromUtf8(SplitFileName(index, tableCount_, table));
        files_.at(index) = std::make_unique<TableFile>(path, rows_[index], bytes_[index],
                                                       severalRowsPerInsert_, progress);
        return *files_[index];
    };
    files.finish = [this](std::size_t index) {
        files_.at(index)->commit();
        files_[index].reset();
    };
    files.includeLine = [this](std::size_t index, const ResolvedTable& table) {
        return ":r " + SplitFileName(index, tableCount_, table);
    };
    return files;
}

std::uint64_t SplitScript::rowsWritten(std::size_t index) const {
    return index < tableCount_ ? rows_[index].load(std::memory_order_relaxed) : 0;
}

void SplitScript::commit() {
    load_->commit();
    folder_.commit();
}

std::uint64_t SplitScript::bytes() const {
    std::uint64_t total = load_->lineBytes();
    for (std::size_t i = 0; i < tableCount_; ++i) {
        total += bytes_[i].load(std::memory_order_relaxed);
    }
    return total;
}

}  // namespace ds::cli
