#include "ServerModel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <stdexcept>

#include "SqlNames.h"
#include "TemporalText.h"
#include "TextHelpers.h"
#include "ValueText.h"
#include "VariantType.h"

namespace ds::loading {

namespace {

// A batch that does not compile.
struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A statement that fails; a conversion error also ends its batch.
struct StatementError {
    int number;
    std::string text;
    bool endsBatch;
};

[[noreturn]] void ConversionFailed(const std::string& what) {
    throw StatementError{245, "Conversion failed: " + what, true};
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The first `units` UTF-16 units of `text` (a character of two units is not split).
std::string FirstUnits(std::string_view text, std::size_t units) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto u = static_cast<unsigned char>(text[i]);
        const std::size_t width = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
        const std::size_t take = width == 4 ? 2 : 1;
        if (count + take > units) {
            break;
        }
        count += take;
        i += width;
    }
    return std::string(text.substr(0, i));
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// ---- Tokens

enum class TokenKind { Word, Name, Text, Number, Hex, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    bool national = false;
};

bool WordStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '#';
}

bool WordPart(char c) {
    return WordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The batch as SQL Server reads its tokens. Inside a string constant a backslash directly
// before a line break (LF or CR LF) is removed with the line break.
std::vector<Token> Tokenize(std::string_view b, std::vector<std::string>& problems) {
    std::vector<Token> tokens;
    tokens.reserve(b.size() / 4 + 1);
    std::size_t i = 0;
    const auto at = [&b](std::size_t k) { return k < b.size() ? b[k] : '\0'; };
    while (i < b.size()) {
        const char c = b[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            ++i;
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < b.size() && b[i] != '\n' && b[i] != '\r') {
                ++i;
            }
        } else if (c == '/' && at(i + 1) == '*') {
            int depth = 0;
            do {
                if (i + 1 >= b.size()) {
                    throw CompileError("Missing end comment mark '*/'.");
                }
                if (b[i] == '/' && b[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (b[i] == '*' && b[i + 1] == '/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0);
        } else if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'')) {
            Token t{TokenKind::Text, {}, c != '\''};
            i += t.national ? 2 : 1;
            for (;;) {
                if (i >= b.size()) {
                    throw CompileError("Unclosed quotation mark after the character string.");
                }
                if (b[i] == '\'') {
                    if (at(i + 1) == '\'') {
                        t.text.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (b[i] == '\\' && at(i + 1) == '\n') {
                    i += 2;
                } else if (b[i] == '\\' && at(i + 1) == '\r' && at(i + 2) == '\n') {
                    i += 3;
                } else {
                    t.text.push_back(b[i++]);
                }
            }
            if (!t.national && !IsAscii(t.text)) {
                problems.push_back("text outside N'...' with characters outside ASCII: " +
                                   t.text.substr(0, 40));
            }
            tokens.push_back(std::move(t));
        } else if (c == '[') {
            Token t{TokenKind::Name, {}, false};
            ++i;
            for (;;) {
                if (i >= b.size()) {
                    throw CompileError("Unclosed quotation mark after a name.");
                }
                if (b[i] == ']') {
                    if (at(i + 1) == ']') {
                        t.text.push_back(']');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(b[i++]);
            }
            tokens.push_back(std::move(t));
        } else if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
            Token t{TokenKind::Hex, {}, false};
            i += 2;
            std::string digits;
            while (i < b.size() && HexDigit(b[i]) >= 0) {
                digits.push_back(b[i++]);
            }
            if (digits.size() % 2 != 0) {
                digits.insert(digits.begin(), '0');
            }
            for (std::size_t k = 0; k < digits.size(); k += 2) {
                t.text.push_back(
                    static_cast<char>(HexDigit(digits[k]) * 16 + HexDigit(digits[k + 1])));
            }
            tokens.push_back(std::move(t));
        } else if (Digit(c) || (c == '.' && Digit(at(i + 1)))) {
            Token t{TokenKind::Number, {}, false};
            while (i < b.size() && (Digit(b[i]) || b[i] == '.')) {
                t.text.push_back(b[i++]);
            }
            if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
                t.text.push_back(b[i++]);
                if (i < b.size() && (b[i] == '+' || b[i] == '-')) {
                    t.text.push_back(b[i++]);
                }
                while (i < b.size() && Digit(b[i])) {
                    t.text.push_back(b[i++]);
                }
            }
            tokens.push_back(std::move(t));
        } else if (WordStart(c)) {
            Token t{TokenKind::Word, {}, false};
            while (i < b.size() && WordPart(b[i])) {
                t.text.push_back(b[i++]);
            }
            tokens.push_back(std::move(t));
        } else {
            const std::string_view two = b.substr(i, 2);
            Token t{TokenKind::Symbol, {}, false};
            if (two == "<>" || two == "!=" || two == "<=" || two == ">=") {
                t.text = std::string(two);
                i += 2;
            } else if (std::string_view("(),+-=<>.;").find(c) != std::string_view::npos) {
                t.text = std::string(1, c);
                ++i;
            } else {
                throw CompileError("Incorrect syntax near '" + std::string(1, c) + "'.");
            }
            tokens.push_back(std::move(t));
        }
    }
    tokens.push_back(Token{});
    return tokens;
}

bool IsStringType(const ColumnType& t) {
    switch (t.base) {
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar:
            return true;
        default:
            return false;
    }
}

bool IsTextColumn(const ColumnType& t) {
    return IsStringType(t) || t.base == BaseType::Text || t.base == BaseType::NText ||
           t.base == BaseType::Xml;
}

// The forms of date and time literals that SQL Server reads the same way under every language
// and DATEFORMAT setting, for each temporal type; nullptr for the other types.
const std::regex* LanguageFreeForm(const ColumnType& t) {
    static const std::regex date(R"(^\d{4}-\d{2}-\d{2}$|^\d{8}$)");
    static const std::regex time(R"(^\d{2}:\d{2}:\d{2}(\.\d{1,7})?$)");
    static const std::regex datetime(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?$|^\d{8}( \d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?)?$)");
    static const std::regex datetime2(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,7})?$)");
    static const std::regex offset(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,7})?([+-]\d{2}:\d{2}|Z)$)");
    switch (t.base) {
        case BaseType::Date:
            return &date;
        case BaseType::Time:
            return &time;
        case BaseType::DateTime:
        case BaseType::SmallDateTime:
            return &datetime;
        case BaseType::DateTime2:
            return &datetime2;
        case BaseType::DateTimeOffset:
            return &offset;
        default:
            return nullptr;
    }
}

// The types that an int does not convert to implicitly: a bare NULL column of a VALUES list of
// several rows is an int, which these refuse (206).
bool RefusesInt(const ColumnType& t) {
    switch (t.base) {
        case BaseType::Date:
        case BaseType::Time:
        case BaseType::DateTime2:
        case BaseType::DateTimeOffset:
        case BaseType::UniqueIdentifier:
        case BaseType::Xml:
        case BaseType::Text:
        case BaseType::NText:
        case BaseType::Image:
        case BaseType::HierarchyId:
        case BaseType::Geometry:
        case BaseType::Geography:
            return true;
        default:
            return false;
    }
}

std::string Hex(std::string_view bytes) {
    std::string out;
    AppendHexLiteral(out, bytes);
    return out;
}

}  // namespace

// ---- Statements

struct ServerModel::Expression {
    enum class Kind { Null, Number, Hex, Text, NChar, Char, Replicate, Cast, Concat, Negative };
    Kind kind = Kind::Null;
    std::string text;
    bool national = false;
    long long count = 0;  // the code of NCHAR and CHAR, the count of REPLICATE
    std::optional<ColumnType> type;
    std::vector<Expression> operands;
};

struct ServerModel::Statement {
    enum class Kind {
        Insert,
        IdentityInsert,
        XactAbort,
        NoExec,
        DisableTriggers,
        EnableTriggers,
        NoCheck,
        Check,
        Delete,
        Begin,
        Commit,
        Rollback,
        If,
    };
    Kind kind = Kind::Insert;
    std::vector<std::string> table;
    bool on = false;
    std::vector<std::string> columns;
    std::vector<std::vector<Expression>> rows;
    // IF: groups of conditions joined by OR, each group's conditions by AND.
    struct Condition {
        std::string variable;
        std::string comparison;
        long long number = 0;
    };
    std::vector<std::vector<Condition>> conditions;
    std::vector<Statement> then;  // the one statement of an IF
};

namespace {

class Parser {
public:
    using Expression = ServerModel::Expression;
    using Statement = ServerModel::Statement;

    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Statement> statements() {
        std::vector<Statement> all;
        while (peek().kind != TokenKind::End) {
            if (acceptSymbol(";")) {
                continue;
            }
            all.push_back(statement());
        }
        return all;
    }

private:
    const Token& peek() const { return tokens_[at_]; }
    // Each token is taken once, so its text may move out.
    Token& take() { return tokens_[at_ == tokens_.size() - 1 ? at_ : at_++]; }

    [[noreturn]] void syntax() const {
        throw CompileError("Incorrect syntax near '" + peek().text + "'.");
    }
    bool isWord(std::string_view word) const {
        return peek().kind == TokenKind::Word && SameText(peek().text, word) &&
               peek().text.size() == word.size();
    }
    bool acceptWord(std::string_view word) {
        if (!isWord(word)) {
            return false;
        }
        ++at_;
        return true;
    }
    void word(std::string_view w) {
        if (!acceptWord(w)) {
            syntax();
        }
    }
    bool acceptSymbol(std::string_view s) {
        if (peek().kind != TokenKind::Symbol || peek().text != s) {
            return false;
        }
        ++at_;
        return true;
    }
    void symbol(std::string_view s) {
        if (!acceptSymbol(s)) {
            syntax();
        }
    }
    long long number() {
        if (peek().kind != TokenKind::Number) {
            syntax();
        }
        long long n = 0;
        const std::string text = take().text;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size()) {
            throw CompileError("not a whole number: " + text);
        }
        return n;
    }
    std::vector<std::string> name() {
        std::vector<std::string> parts;
        do {
            if (peek().kind != TokenKind::Name && peek().kind != TokenKind::Word) {
                syntax();
            }
            parts.push_back(take().text);
        } while (acceptSymbol("."));
        return parts;
    }
    bool onOff() {
        if (acceptWord("ON")) {
            return true;
        }
        word("OFF");
        return false;
    }
    void transactionWord() {
        if (!acceptWord("TRANSACTION")) {
            acceptWord("TRAN");
        }
    }

    Statement statement() {
        Statement s;
        if (acceptWord("INSERT")) {
            acceptWord("INTO");
            s.kind = Statement::Kind::Insert;
            s.table = name();
            symbol("(");
            do {
                if (peek().kind != TokenKind::Name && peek().kind != TokenKind::Word) {
                    syntax();
                }
                s.columns.push_back(take().text);
            } while (acceptSymbol(","));
            symbol(")");
            word("VALUES");
            do {
                symbol("(");
                std::vector<Expression> row;
                do {
                    row.push_back(expression());
                } while (acceptSymbol(","));
                symbol(")");
                s.rows.push_back(std::move(row));
            } while (acceptSymbol(","));
            if (s.rows.size() > 1000) {
                throw CompileError("more than 1000 row values");
            }
        } else if (acceptWord("SET")) {
            if (acceptWord("IDENTITY_INSERT")) {
                s.kind = Statement::Kind::IdentityInsert;
                s.table = name();
            } else if (acceptWord("XACT_ABORT")) {
                s.kind = Statement::Kind::XactAbort;
            } else {
                word("NOEXEC");
                s.kind = Statement::Kind::NoExec;
            }
            s.on = onOff();
        } else if (acceptWord("DISABLE") || isWord("ENABLE")) {
            s.kind = acceptWord("ENABLE") ? Statement::Kind::EnableTriggers
                                          : Statement::Kind::DisableTriggers;
            word("TRIGGER");
            word("ALL");
            word("ON");
            s.table = name();
        } else if (acceptWord("ALTER")) {
            word("TABLE");
            s.table = name();
            if (acceptWord("NOCHECK")) {
                s.kind = Statement::Kind::NoCheck;
            } else {
                word("WITH");
                word("CHECK");
                word("CHECK");
                s.kind = Statement::Kind::Check;
            }
            word("CONSTRAINT");
            word("ALL");
        } else if (acceptWord("DELETE")) {
            acceptWord("FROM");
            s.kind = Statement::Kind::Delete;
            s.table = name();
        } else if (acceptWord("BEGIN")) {
            if (!acceptWord("TRANSACTION")) {
                word("TRAN");
            }
            s.kind = Statement::Kind::Begin;
        } else if (acceptWord("COMMIT")) {
            transactionWord();
            s.kind = Statement::Kind::Commit;
        } else if (acceptWord("ROLLBACK")) {
            transactionWord();
            s.kind = Statement::Kind::Rollback;
        } else if (acceptWord("IF")) {
            s.kind = Statement::Kind::If;
            s.conditions.emplace_back();
            for (;;) {
                Statement::Condition c;
                if (peek().kind != TokenKind::Word || !peek().text.starts_with("@@")) {
                    syntax();
                }
                c.variable = take().text;
                if (peek().kind != TokenKind::Symbol) {
                    syntax();
                }
                c.comparison = take().text;
                c.number = number();
                s.conditions.back().push_back(c);
                if (acceptWord("OR")) {
                    s.conditions.emplace_back();
                } else if (!acceptWord("AND")) {
                    break;
                }
            }
            s.then.push_back(statement());
        } else {
            syntax();
        }
        return s;
    }

    Expression expression() {
        Expression left = primary();
        while (acceptSymbol("+")) {
            Expression join;
            join.kind = Expression::Kind::Concat;
            join.operands.push_back(std::move(left));
            join.operands.push_back(primary());
            left = std::move(join);
        }
        return left;
    }

    Expression primary() {
        Expression e;
        const Token& t = peek();
        if (acceptSymbol("-")) {
            e.kind = Expression::Kind::Negative;
            e.operands.push_back(primary());
        } else if (acceptSymbol("(")) {
            e = expression();
            symbol(")");
        } else if (t.kind == TokenKind::Number) {
            e.kind = Expression::Kind::Number;
            e.text = std::move(take().text);
        } else if (t.kind == TokenKind::Hex) {
            e.kind = Expression::Kind::Hex;
            e.text = std::move(take().text);
        } else if (t.kind == TokenKind::Text) {
            e.kind = Expression::Kind::Text;
            e.national = t.national;
            e.text = std::move(take().text);
        } else if (acceptWord("NULL")) {
            e.kind = Expression::Kind::Null;
        } else if (isWord("NCHAR") || isWord("CHAR")) {
            e.kind = acceptWord("NCHAR") ? Expression::Kind::NChar : Expression::Kind::Char;
            acceptWord("CHAR");
            symbol("(");
            e.count = number();
            symbol(")");
        } else if (acceptWord("REPLICATE")) {
            e.kind = Expression::Kind::Replicate;
            symbol("(");
            e.operands.push_back(expression());
            symbol(",");
            e.count = number();
            symbol(")");
        } else if (acceptWord("CAST")) {
            e.kind = Expression::Kind::Cast;
            symbol("(");
            e.operands.push_back(expression());
            word("AS");
            if (peek().kind != TokenKind::Word) {
                syntax();
            }
            std::string type = take().text;
            if (acceptSymbol("(")) {
                type += "(";
                do {
                    if (peek().kind != TokenKind::Number && peek().kind != TokenKind::Word) {
                        syntax();
                    }
                    type += take().text;
                    if (acceptSymbol(",")) {
                        type += ",";
                        continue;
                    }
                    break;
                } while (true);
                symbol(")");
                type += ")";
            }
            symbol(")");
            try {
                e.type = ParseColumnType(type);
            } catch (const FixtureError&) {
                throw CompileError("unknown type " + type);
            }
        } else {
            syntax();
        }
        return e;
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

}  // namespace

// ---- Values

struct ServerModel::Value {
    enum class Kind { Null, Text, Number, Binary, Typed };
    Kind kind = Kind::Null;
    std::string text;  // Text: UTF-8; Number: the literal; Binary: the bytes
    bool national = false;
    bool max = false;
    bool isNull = false;             // a NULL of a Text or Typed value's type
    bool viaFloat = false;           // a Number that a VALUES list makes a float first
    std::optional<ColumnType> type;  // Typed, and Text made by a CAST
    SqlValue typed;

    std::size_t units = 0;  // of `text`, kept as it grows: joins have thousands of parts

    void assign(std::string t) {
        text = std::move(t);
        units = Utf16Length(text);
    }
    std::size_t length() const { return national ? units : text.size(); }
    std::size_t limit() const { return national ? 4000 : 8000; }
};

namespace {

using Value = ServerModel::Value;

// Cuts a value that is not max at the 8,000 bytes a string that is not max holds.
void Cut(Value& v, const char* what, std::vector<std::string>& problems) {
    if (v.max || v.length() <= v.limit()) {
        return;
    }
    problems.push_back(std::string(what) + " cut at " + std::to_string(v.limit()));
    v.assign(v.national ? FirstUnits(v.text, v.limit()) : v.text.substr(0, v.limit()));
}

// A varchar converted to nvarchar: one longer than 4,000 bytes that is not max becomes
// nvarchar(4000).
void ToNational(Value& v, std::vector<std::string>& problems) {
    if (v.national) {
        return;
    }
    if (!v.max && v.text.size() > 4000) {
        problems.push_back("varchar of " + std::to_string(v.text.size()) +
                           " bytes cut at 4000 converting to nvarchar");
        v.assign(v.text.substr(0, 4000));
    }
    v.national = true;
}

SqlValue Parse(const ColumnType& type, const std::string& text) {
    try {
        return ParseValue(type, text);
    } catch (const FixtureError& e) {
        ConversionFailed(e.what());
    }
}

}  // namespace

ServerModel::Value ServerModel::evaluate(const Expression& e) {
    Value v;
    switch (e.kind) {
        case Expression::Kind::Null:
            return v;
        case Expression::Kind::Number:
            v.kind = Value::Kind::Number;
            v.text = e.text;
            return v;
        case Expression::Kind::Negative:
            v = evaluate(e.operands[0]);
            if (v.kind != Value::Kind::Number) {
                ConversionFailed("- before a value that is no number");
            }
            v.text = "-" + v.text;
            return v;
        case Expression::Kind::Hex:
            v.kind = Value::Kind::Binary;
            v.text = e.text;
            return v;
        case Expression::Kind::Text:
            v.kind = Value::Kind::Text;
            v.assign(e.text);
            v.national = e.national;
            v.max = v.length() > v.limit();
            return v;
        case Expression::Kind::NChar:
        case Expression::Kind::Char:
            v.kind = Value::Kind::Text;
            v.national = e.kind == Expression::Kind::NChar;
            if (e.count < 0 || e.count > (v.national ? 0xFFFF : 0xFF) ||
                (e.count >= 0xD800 && e.count <= 0xDFFF)) {
                v.isNull = true;
                problem("NCHAR or CHAR of " + std::to_string(e.count) + " is NULL");
                return v;
            }
            if (!v.national && e.count >= 0x80) {
                problem("CHAR of " + std::to_string(e.count) + " depends on the code page");
            }
            AppendUtf8(v.text, static_cast<std::uint32_t>(e.count));
            v.units = 1;
            return v;
        case Expression::Kind::Replicate: {
            const Value unit = evaluate(e.operands[0]);
            if (unit.kind != Value::Kind::Text) {
                ConversionFailed("REPLICATE of a value that is no text");
            }
            v = unit;
            v.text.clear();
            for (long long k = 0; k < e.count; ++k) {
                v.text += unit.text;
            }
            v.units = unit.units * static_cast<std::size_t>(std::max<long long>(e.count, 0));
            Cut(v, "REPLICATE", problems_);
            return v;
        }
        case Expression::Kind::Concat: {
            Value a = evaluate(e.operands[0]);
            Value b = evaluate(e.operands[1]);
            if (a.kind != Value::Kind::Text || b.kind != Value::Kind::Text) {
                ConversionFailed("+ of values that are not text");
            }
            if (a.national || b.national) {
                ToNational(a, problems_);
                ToNational(b, problems_);
            }
            a.max = a.max || b.max;
            a.isNull = a.isNull || b.isNull;
            a.text += b.text;
            a.units += b.units;
            Cut(a, "join", problems_);
            return a;
        }
        case Expression::Kind::Cast: {
            const Value x = evaluate(e.operands[0]);
            const ColumnType& type = *e.type;
            if (IsStringType(type)) {
                if (x.kind != Value::Kind::Text && x.kind != Value::Kind::Null) {
                    ConversionFailed("CAST of a value that is no text to " + type.declaration());
                }
                v.kind = Value::Kind::Text;
                v.type = type;
                v.national = type.national();
                v.max = type.length == 0;
                v.isNull = x.kind == Value::Kind::Null || x.isNull;
                v.text = x.text;
                v.units = x.units;
                if (!v.max && v.length() > static_cast<std::size_t>(type.length)) {
                    problem("CAST to " + type.declaration() + " cuts " + x.text.substr(0, 40));
                    v.assign(v.national ? FirstUnits(v.text, static_cast<std::size_t>(type.length))
                                        : v.text.substr(0, static_cast<std::size_t>(type.length)));
                }
                if (!v.isNull && (type.base == BaseType::Char || type.base == BaseType::NChar)) {
                    const std::size_t pad = static_cast<std::size_t>(type.length) - v.length();
                    v.text.append(pad, ' ');
                    v.units += pad;
                }
                return v;
            }
            v.kind = Value::Kind::Typed;
            v.type = type;
            v.isNull = x.kind == Value::Kind::Null || x.isNull;
            if (!v.isNull) {
                v.typed = convert(x, type);
            }
            return v;
        }
    }
    return v;
}

SqlValue ServerModel::convert(const Value& x, const ColumnType& type) {
    if (type.base == BaseType::SqlVariant) {
        if (x.kind == Value::Kind::Typed) {
            const std::optional<VariantType> base = x.type->variantType();
            if (!base) {
                ConversionFailed(x.type->declaration() + " into sql_variant");
            }
            SqlValue value = x.typed;
            value.variant = *base;
            return value;
        }
        if (x.kind == Value::Kind::Text) {
            // The type of its CAST, else the literal's own.
            ColumnType base = ParseColumnType(x.national ? "nvarchar(1)" : "varchar(1)");
            base.length = static_cast<int>(std::max<std::size_t>(x.length(), 1));
            if (x.type) {
                base = *x.type;
            }
            SqlValue value = Parse(base, x.text);
            value.variant = *base.variantType();
            return value;
        }
        problem("a " + std::string(x.kind == Value::Kind::Number ? "number" : "binary") +
                " without a type into sql_variant");
        ConversionFailed("sql_variant");
    }
    switch (x.kind) {
        case Value::Kind::Null:
            ConversionFailed("NULL");
        case Value::Kind::Typed:
            if (x.type->base != type.base) {
                problem(x.type->declaration() + " into " + type.declaration());
            }
            return x.typed;
        case Value::Kind::Binary:
            return Parse(type, Hex(x.text));
        case Value::Kind::Number:
            if (type.base == BaseType::Real) {
                double d = 0;
                std::from_chars(x.text.data(), x.text.data() + x.text.size(), d);
                if (std::fabs(d) > std::numeric_limits<float>::max()) {
                    problem("real out of range: " + x.text);
                    ConversionFailed("arithmetic overflow converting " + x.text + " to real");
                }
                if (x.viaFloat) {
                    SqlValue value;
                    value.setSingle(static_cast<float>(d));
                    return value;
                }
            }
            if (IsTextColumn(type) || LanguageFreeForm(type) != nullptr) {
                ConversionFailed("number " + x.text + " into " + type.declaration());
            }
            return Parse(type, x.text);
        case Value::Kind::Text:
            if (const std::regex* form = LanguageFreeForm(type)) {
                if (!std::regex_match(x.text, *form)) {
                    problem("'" + x.text + "' for " + type.declaration() +
                            " is read by the language's date settings");
                }
            } else if (!IsTextColumn(type) && type.base != BaseType::UniqueIdentifier) {
                ConversionFailed("text '" + x.text.substr(0, 40) + "' into " + type.declaration());
            }
            if (IsTextColumn(type) && !type.national() && x.national && !IsAscii(x.text)) {
                // Converted straight to the column's collation: the characters it holds stay.
            }
            try {
                return ParseValue(type, x.text);
            } catch (const FixtureError& e) {
                if (IsTextColumn(type)) {
                    problem(std::string("would be truncated: ") + e.what());
                    throw StatementError{8152, "String or binary data would be truncated.", false};
                }
                ConversionFailed(e.what());
            }
    }
    ConversionFailed("a value");
}

StoredValue ServerModel::store(const Value& value, const ColumnType& type) {
    if (value.kind == Value::Kind::Null || value.isNull) {
        return std::nullopt;
    }
    return Stored(convert(value, type), type);
}

ModelTable& ServerModel::table(const std::vector<std::string>& name) {
    const std::string schema = name.size() == 2 ? name[0] : "dbo";
    for (ModelTable& t : tables_) {
        if (SqlNamesEqual(t.schema, schema) && SqlNamesEqual(t.name, name.back())) {
            return t;
        }
    }
    throw StatementError{208, "Invalid object name '" + name.back() + "'.", false};
}

void ServerModel::insert(const Statement& s) {
    ModelTable& t = table(s.table);
    std::vector<std::size_t> positions;
    bool identity = false;
    for (const std::string& name : s.columns) {
        std::optional<std::size_t> found;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (SqlNamesEqual(t.columns[c].name, name)) {
                found = c;
            }
        }
        if (!found || t.columns[*found].computed) {
            throw StatementError{207, "Invalid column name '" + name + "'.", false};
        }
        identity = identity || t.columns[*found].identity;
        positions.push_back(*found);
    }
    if (identity && identityInsert_ != t.name) {
        throw StatementError{544,
                             "Cannot insert explicit value for identity column in table '" +
                                 t.name + "' when IDENTITY_INSERT is set to OFF.",
                             false};
    }
    std::vector<std::vector<Value>> rows;
    for (const std::vector<Expression>& expressions : s.rows) {
        if (expressions.size() != positions.size()) {
            throw StatementError{110, "more values than columns, or fewer", false};
        }
        std::vector<Value> row;
        for (const Expression& e : expressions) {
            row.push_back(evaluate(e));
        }
        rows.push_back(std::move(row));
    }
    // A VALUES list of several rows gives each column one type, as UNION ALL does.
    if (rows.size() > 1) {
        for (std::size_t c = 0; c < positions.size(); ++c) {
            const ColumnType& type = t.columns[positions[c]].type;
            bool allNull = true;
            bool national = false;
            bool floating = false;
            for (const std::vector<Value>& row : rows) {
                const Value& v = row[c];
                allNull = allNull && v.kind == Value::Kind::Null;
                national = national || (v.kind == Value::Kind::Text && v.national);
                floating = floating || (v.kind == Value::Kind::Number &&
                                        v.text.find_first_of("eE") != std::string::npos);
            }
            if (allNull && RefusesInt(type)) {
                problem("a column of bare NULLs is an int, which " + type.declaration() +
                        " does not take");
            }
            for (std::vector<Value>& row : rows) {
                Value& v = row[c];
                if (national && v.kind == Value::Kind::Text) {
                    ToNational(v, problems_);
                }
                v.viaFloat = floating && v.kind == Value::Kind::Number;
            }
        }
    }
    std::vector<std::vector<StoredValue>> stored;
    for (const std::vector<Value>& row : rows) {
        std::vector<StoredValue> values(t.columns.size());
        for (std::size_t c = 0; c < positions.size(); ++c) {
            const ColumnType& type = t.columns[positions[c]].type;
            if (row[c].kind == Value::Kind::Null && RefusesInt(type) && rows.size() > 1) {
                continue;  // noted above
            }
            values[positions[c]] = store(row[c], type);
        }
        stored.push_back(std::move(values));
    }
    t.rows.insert(t.rows.end(), stored.begin(), stored.end());
}

void ServerModel::execute(const Statement& s) {
    using Kind = Statement::Kind;
    if (s.kind == Kind::Insert || s.kind == Kind::Delete) {
        if (failAt_ && *failAt_ == 0) {
            failAt_.reset();
            ++dataStatements_;
            ConversionFailed("the played failure");
        }
        if (failAt_) {
            --*failAt_;
        }
        ++dataStatements_;
    }
    switch (s.kind) {
        case Kind::Insert:
            insert(s);
            return;
        case Kind::Delete:
            table(s.table).rows.clear();
            return;
        case Kind::IdentityInsert: {
            ModelTable& t = table(s.table);
            bool hasIdentity = false;
            for (const FixtureColumn& c : t.columns) {
                hasIdentity = hasIdentity || c.identity;
            }
            if (!hasIdentity) {
                throw StatementError{
                    8106, "Table '" + t.name + "' does not have the identity property.", false};
            }
            if (s.on) {
                if (identityInsert_ && *identityInsert_ != t.name) {
                    throw StatementError{
                        8107, "IDENTITY_INSERT is already ON for table '" + *identityInsert_ + "'.",
                        false};
                }
                identityInsert_ = t.name;
            } else if (identityInsert_ == t.name) {
                identityInsert_.reset();
            }
            return;
        }
        case Kind::XactAbort:
            xactAbort_ = s.on;
            return;
        case Kind::NoExec:
            noExec_ = s.on;
            return;
        case Kind::DisableTriggers:
        case Kind::EnableTriggers:
            table(s.table).triggersDisabled = s.kind == Kind::DisableTriggers;
            return;
        case Kind::NoCheck:
        case Kind::Check:
            table(s.table).constraintsUnchecked = s.kind == Kind::NoCheck;
            return;
        case Kind::Begin:
            if (tranCount_++ == 0) {
                snapshot_ = tables_;
            }
            return;
        case Kind::Commit:
            if (tranCount_ == 0) {
                throw StatementError{
                    3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                    false};
            }
            --tranCount_;
            return;
        case Kind::Rollback:
            if (tranCount_ == 0) {
                throw StatementError{
                    3903,
                    "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                    false};
            }
            tables_ = snapshot_;
            tranCount_ = 0;
            return;
        case Kind::If: {
            bool holds = false;
            for (const std::vector<Statement::Condition>& group : s.conditions) {
                bool all = true;
                for (const Statement::Condition& c : group) {
                    const long long value = SameText(c.variable, "@@ERROR")       ? error_
                                            : SameText(c.variable, "@@TRANCOUNT") ? tranCount_
                                                                                  : -1;
                    const std::string& op = c.comparison;
                    all = all && (op == "="                  ? value == c.number
                                  : op == "<>" || op == "!=" ? value != c.number
                                  : op == ">"                ? value > c.number
                                  : op == "<"                ? value < c.number
                                  : op == ">="               ? value >= c.number
                                                             : value <= c.number);
                }
                holds = holds || all;
            }
            if (holds) {
                execute(s.then.front());
            }
            return;
        }
    }
}

std::optional<std::string> ServerModel::run(std::string_view batch) {
    std::vector<Statement> statements;
    try {
        if (failCompile_) {
            failCompile_ = false;
            throw CompileError("the played compile error");
        }
        statements = Parser(Tokenize(batch, problems_)).statements();
    } catch (const CompileError& e) {
        error_ = 102;
        problem(std::string("batch does not compile: ") + e.what());
        return e.what();
    }
    std::optional<std::string> failure;
    for (const Statement& s : statements) {
        if (noExec_ && s.kind != Statement::Kind::NoExec) {
            continue;
        }
        try {
            execute(s);
            error_ = 0;
        } catch (const StatementError& e) {
            error_ = e.number;
            failure = e.text;
            if (xactAbort_ && tranCount_ > 0) {
                tables_ = snapshot_;
                tranCount_ = 0;
            }
            if (e.endsBatch || xactAbort_) {
                return failure;
            }
        }
    }
    return failure;
}

void ServerModel::failDataStatement(std::size_t n) {
    failAt_ = n;
}

void ServerModel::failNextCompile() {
    failCompile_ = true;
}

void ServerModel::disconnect() {
    if (tranCount_ > 0) {
        tables_ = snapshot_;
    }
    tranCount_ = 0;
    identityInsert_.reset();
    xactAbort_ = false;
    noExec_ = false;
    error_ = 0;
}

ServerModel::ServerModel(std::vector<ModelTable> tables) : tables_(std::move(tables)) {}

std::vector<std::string> ServerModel::leftOn() const {
    std::vector<std::string> on;
    if (identityInsert_) {
        on.push_back("IDENTITY_INSERT " + *identityInsert_);
    }
    for (const ModelTable& table : tables_) {
        if (table.triggersDisabled) {
            on.push_back("triggers of " + table.name);
        }
        if (table.constraintsUnchecked) {
            on.push_back("NOCHECK of " + table.name);
        }
    }
    if (tranCount_ != 0) {
        on.push_back("a transaction");
    }
    if (noExec_) {
        on.push_back("NOEXEC");
    }
    return on;
}

StoredValue Stored(const SqlValue& value, const ColumnType& type) {
    if (value.isNull()) {
        return std::nullopt;
    }
    std::string out;
    if (type.base == BaseType::SqlVariant) {
        return VariantTypeName(value.variant) + "|" +
               Stored(value, VariantColumnType(value.variant)).value_or("NULL");
    }
    if (type.base == BaseType::DateTimeOffset) {
        SqlTimestampOffset parsed;
        if (!ParseTimestampOffsetText(value.text, parsed)) {
            return "not a datetimeoffset: " + value.text;
        }
        AppendTimestampOffset(out, parsed);
        return out;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%09u", value.timestamp.time.hour,
                  value.timestamp.time.minute, value.timestamp.time.second,
                  value.timestamp.time.nanosecond);
    switch (type.valueType()) {
        case ValueType::Integer:
            return std::to_string(value.integer);
        case ValueType::Decimal:
            AppendNormalizedDecimal(out, value.text);
            return out;
        case ValueType::Single: {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value.single, sizeof bits);
            return "real " + std::to_string(bits);
        }
        case ValueType::Double: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value.real, sizeof bits);
            return "float " + std::to_string(bits);
        }
        case ValueType::Bytes:
            return Hex(value.text);
        case ValueType::Guid:
            AppendGuid(out, value.guid);
            return out;
        case ValueType::Date:
            AppendDate(out, value.timestamp.date);
            return out;
        case ValueType::Time:
            return time;
        case ValueType::Timestamp:
            AppendDate(out, value.timestamp.date);
            return out + "T" + time;
        default:
            return value.text;
    }
}

std::vector<ModelTable> EmptyTables(const std::vector<FixtureTable>& tables) {
    std::vector<ModelTable> empty;
    for (const FixtureTable& t : tables) {
        empty.push_back(ModelTable{t.schema, t.name, t.columns, {}, false, false});
    }
    return empty;
}

std::vector<std::vector<StoredValue>> StoredRows(const FixtureTable& table) {
    std::vector<std::vector<StoredValue>> rows;
    for (const std::vector<SqlValue>& row : table.rows) {
        std::vector<StoredValue> stored;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const FixtureColumn& column = table.columns[c];
            const bool serverMade = column.computed || column.type.base == BaseType::Timestamp;
            stored.push_back(serverMade ? std::nullopt : Stored(row[c], column.type));
        }
        rows.push_back(std::move(stored));
    }
    return rows;
}

}  // namespace ds::loading
