#include "TextLiteral.h"

#include <algorithm>
#include <charconv>

#include "TextHelpers.h"

namespace ds {

namespace {

// Where SQL Server cuts a join (and REPLICATE) of strings that are not max: 8,000 bytes, which
// national text fills with 4,000 UTF-16 units.
constexpr std::size_t NationalLimit = 4000;
constexpr std::size_t ByteLimit = 8000;
// The longest varchar that a VALUES list of several rows converts to nvarchar whole.
constexpr std::size_t SeveralRowsByteLimit = 4000;
// This many of one control in a row, or more, are written as REPLICATE.
constexpr std::size_t RepeatedControls = 3;

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t';
}

// 'text' or N'text' with every "'" written twice.
void AppendQuoted(std::string& out, std::string_view text, bool national, bool quotes) {
    if (national) {
        out.push_back('N');
    }
    out.push_back('\'');
    if (!quotes) {
        out.append(text);
    } else {
        std::size_t start = 0;
        for (;;) {
            const std::size_t quote = text.find('\'', start);
            if (quote == std::string_view::npos) {
                out.append(text.substr(start));
                break;
            }
            out.append(text.substr(start, quote + 1 - start));
            out.push_back('\'');
            start = quote + 1;
        }
    }
    out.push_back('\'');
}

// The parts of a join, "+" between them, the first one cast to max where the value is longer
// than a join of strings that are not max may be.
class Join {
public:
    Join(std::string& out, bool national, bool castFirst)
        : out_(out), national_(national), castFirst_(castFirst) {}

    template <typename Write>
    void part(const Write& write) {
        if (!first_) {
            out_.push_back('+');
            write();
            return;
        }
        first_ = false;
        if (!castFirst_) {
            write();
            return;
        }
        out_.append("CAST(");
        write();
        out_.append(national_ ? " AS nvarchar(max))" : " AS varchar(max))");
    }

    void control(char c) {
        out_.append(national_ ? "NCHAR(" : "CHAR(");
        appendNumber(static_cast<unsigned char>(c));
        out_.push_back(')');
    }

    void appendNumber(std::size_t number) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    }

private:
    std::string& out_;
    const bool national_;
    const bool castFirst_;
    bool first_ = true;
};

// The controls of `run` (at least one), CR LF pairs and single controls, as parts of `join`: a
// unit repeated at least RepeatedControls times as REPLICATE(unit,count), each REPLICATE short
// enough not to be cut.
void AppendControls(Join& join, std::string& out, std::string_view run, bool national) {
    std::size_t i = 0;
    while (i < run.size()) {
        const bool lineBreak = run[i] == '\r' && i + 1 < run.size() && run[i + 1] == '\n';
        const std::size_t width = lineBreak ? 2 : 1;
        const std::string_view unit = run.substr(i, width);
        std::size_t count = 1;
        while (i + (count + 1) * width <= run.size() &&
               run.substr(i + count * width, width) == unit) {
            ++count;
        }
        i += count * width;
        const std::size_t most = (national ? NationalLimit : ByteLimit) / width;
        const auto writeUnit = [&] {
            join.control(unit[0]);
            if (lineBreak) {
                out.push_back('+');
                join.control(unit[1]);
            }
        };
        while (count >= RepeatedControls) {
            const std::size_t taken = std::min(count, most);
            join.part([&] {
                out.append("REPLICATE(");
                writeUnit();
                out.push_back(',');
                join.appendNumber(taken);
                out.push_back(')');
            });
            count -= taken;
        }
        for (; count > 0; --count) {
            for (const char c : unit) {
                join.part([&] { join.control(c); });
            }
        }
    }
}

}  // namespace

void AppendTextLiteral(std::string& out, std::string_view text, bool national, bool severalRows) {
    const unsigned marks = LiteralTextMarks(text);
    if (marks == 0 && !(severalRows && text.size() > SeveralRowsByteLimit)) {
        // The common case: the text as it is.
        if (national) {
            out.push_back('N');
        }
        out.push_back('\'');
        out.append(text);
        out.push_back('\'');
        return;
    }
    national = national || (marks & kHoldsNonAscii) != 0;
    const bool quotes = (marks & kHoldsQuote) != 0;
    if ((marks & kHoldsControl) == 0) {
        if (!national && severalRows && text.size() > SeveralRowsByteLimit) {
            out.append("CAST(");
            AppendQuoted(out, text, false, quotes);
            out.append(" AS varchar(max))");
            return;
        }
        AppendQuoted(out, text, national, quotes);
        return;
    }
    const std::size_t length = national ? Utf16Length(text) : text.size();
    const std::size_t limit =
        national ? NationalLimit : (severalRows ? SeveralRowsByteLimit : ByteLimit);
    Join join(out, national, length > limit);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        const bool control = IsControl(text[i]);
        while (end < text.size() && IsControl(text[end]) == control) {
            ++end;
        }
        const std::string_view run = text.substr(i, end - i);
        if (control) {
            AppendControls(join, out, run, national);
        } else {
            join.part([&] { AppendQuoted(out, run, national, quotes); });
        }
        i = end;
    }
}

}  // namespace ds
