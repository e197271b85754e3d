#include "RowCondition.h"

#include <optional>
#include <string>
#include <tuple>

#include "AsciiText.h"
#include "DatabaseError.h"
#include "SqlErrors.h"
#include "SqlNames.h"

namespace ds {

namespace {

// SQL's three truth values: a comparison with NULL is unknown, and only a true condition
// selects the row.
enum class Truth { False, True, Unknown };

Truth Not(Truth t) {
    return t == Truth::Unknown ? t : t == Truth::True ? Truth::False : Truth::True;
}

enum class TokenKind { End, Name, Number, String, Operator, Open, Close };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // the name without its brackets, the number, the string's value
    bool bracketed = false;
    std::size_t position = 0;  // in the whole statement
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameByte(char c) {
    return IsNameStart(c) || IsDigit(c) || c == '@' || c == '#' || c == '$';
}

// Splits the condition into tokens. Comments, variables, float and money literals and every
// character outside the subset end it with the syntax error near that place.
class Lexer {
public:
    Lexer(std::string_view text, std::size_t offset) : text_(text), at_(offset) {}

    std::vector<Token> tokens() {
        std::vector<Token> result;
        for (;;) {
            while (at_ < end() && IsBlank(text_[at_])) {
                ++at_;
            }
            Token token;
            token.position = at_;
            if (at_ == end()) {
                result.push_back(token);
                return result;
            }
            const char c = text_[at_];
            if (c == '[') {
                token.kind = TokenKind::Name;
                token.bracketed = true;
                token.text = quoted(']');
            } else if (c == '\'' || ((c == 'N' || c == 'n') && next(1) == '\'')) {
                if (c != '\'') {
                    ++at_;
                }
                token.kind = TokenKind::String;
                token.text = quoted('\'');
            } else if (IsNameStart(c)) {
                token.kind = TokenKind::Name;
                const std::size_t start = at_;
                while (at_ < end() && IsNameByte(text_[at_])) {
                    ++at_;
                }
                token.text = std::string(text_.substr(start, at_ - start));
            } else if (IsDigit(c) || (c == '.' && IsDigit(next(1))) ||
                       (c == '-' && (IsDigit(next(1)) || (next(1) == '.' && IsDigit(next(2)))))) {
                token.kind = TokenKind::Number;
                token.text = number();
            } else if (c == '(' || c == ')') {
                token.kind = c == '(' ? TokenKind::Open : TokenKind::Close;
                ++at_;
            } else if (c == '=' || c == '<' || c == '>' || (c == '!' && next(1) == '=')) {
                token.kind = TokenKind::Operator;
                std::size_t length = 1;
                if ((c == '<' && (next(1) == '=' || next(1) == '>')) ||
                    (c == '>' && next(1) == '=') || c == '!') {
                    length = 2;
                }
                token.text = std::string(text_.substr(at_, length));
                at_ += length;
            } else {
                throw SyntaxError(text_, at_);
            }
            result.push_back(std::move(token));
        }
    }

private:
    std::size_t end() const { return text_.size() - 2; }  // before the closing CR LF
    char next(std::size_t ahead) const { return at_ + ahead < end() ? text_[at_ + ahead] : '\0'; }

    // The text between a quote at the current place and its closing `close` (doubled for
    // itself), the current place moved past it.
    std::string quoted(char close) {
        const std::size_t start = ++at_;
        std::string value;
        while (at_ < end()) {
            if (text_[at_] == close) {
                if (next(1) != close) {
                    ++at_;
                    return value;
                }
                ++at_;
            }
            value.push_back(text_[at_++]);
        }
        throw UnclosedQuotation(text_.substr(start, end() - start));
    }

    std::string number() {
        const std::size_t start = at_;
        if (text_[at_] == '-') {
            ++at_;
        }
        while (at_ < end() && IsDigit(text_[at_])) {
            ++at_;
        }
        if (at_ < end() && text_[at_] == '.') {
            ++at_;
            while (at_ < end() && IsDigit(text_[at_])) {
                ++at_;
            }
        }
        if (at_ < end() && (IsNameByte(text_[at_]) || text_[at_] == '.')) {
            throw SyntaxError(text_, at_);  // 1E5 (float), 1.2.3, 12abc
        }
        return std::string(text_.substr(start, at_ - start));
    }

    std::string_view text_;
    std::size_t at_;
};

bool IsKeyword(const Token& token, std::string_view word) {
    return token.kind == TokenKind::Name && !token.bracketed && SameAscii(token.text, word);
}

// The parsed condition, before its names are bound to the table's columns.
struct Node {
    enum class Kind { And, Or, Not, Compare, IsNull } kind = Kind::Compare;
    std::unique_ptr<Node> left, right;  // And, Or; Not uses left
    Token column;                       // Compare, IsNull
    std::string op;                     // Compare: the operator with the column on its left
    Token literal;                      // Compare: a Number, a String or the keyword NULL
    bool negated = false;               // IS NOT NULL
};

class Parser {
public:
    Parser(std::string_view text, std::vector<Token> tokens)
        : text_(text), tokens_(std::move(tokens)) {}

    std::unique_ptr<Node> condition() {
        std::unique_ptr<Node> node = disjunction();
        if (peek().kind != TokenKind::End) {
            fail();
        }
        return node;
    }

private:
    const Token& peek() const { return tokens_[at_]; }
    const Token& take() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    [[noreturn]] void fail() const {
        // At the end of the text SQL Server names the last token before it.
        throw SyntaxError(text_, peek().kind == TokenKind::End ? text_.size() : peek().position);
    }

    static std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> left,
                                      std::unique_ptr<Node> right) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> disjunction() {
        std::unique_ptr<Node> node = conjunction();
        while (IsKeyword(peek(), "or")) {
            take();
            node = join(Node::Kind::Or, std::move(node), conjunction());
        }
        return node;
    }

    std::unique_ptr<Node> conjunction() {
        std::unique_ptr<Node> node = negation();
        while (IsKeyword(peek(), "and")) {
            take();
            node = join(Node::Kind::And, std::move(node), negation());
        }
        return node;
    }

    std::unique_ptr<Node> negation() {
        if (IsKeyword(peek(), "not")) {
            take();
            return join(Node::Kind::Not, negation(), nullptr);
        }
        return primary();
    }

    bool atLiteral() const {
        return peek().kind == TokenKind::Number || peek().kind == TokenKind::String ||
               IsKeyword(peek(), "null");
    }

    bool atColumn() const {
        static constexpr std::string_view Reserved[] = {"and", "or", "not", "is", "null"};
        if (peek().kind != TokenKind::Name) {
            return false;
        }
        for (std::string_view word : Reserved) {
            if (IsKeyword(peek(), word)) {
                return false;
            }
        }
        return true;
    }

    std::string comparison() {
        if (peek().kind != TokenKind::Operator) {
            fail();
        }
        return take().text;
    }

    std::unique_ptr<Node> primary() {
        if (peek().kind == TokenKind::Open) {
            take();
            std::unique_ptr<Node> node = disjunction();
            if (peek().kind != TokenKind::Close) {
                fail();
            }
            take();
            return node;
        }
        auto node = std::make_unique<Node>();
        if (atColumn()) {
            node->column = take();
            if (IsKeyword(peek(), "is")) {
                take();
                node->kind = Node::Kind::IsNull;
                if (IsKeyword(peek(), "not")) {
                    take();
                    node->negated = true;
                }
                if (!IsKeyword(peek(), "null")) {
                    fail();
                }
                take();
                return node;
            }
            node->op = comparison();
            if (!atLiteral()) {
                fail();
            }
            node->literal = take();
            return node;
        }
        if (atLiteral()) {
            node->literal = take();
            node->op = Mirrored(comparison());
            if (!atColumn()) {
                fail();
            }
            node->column = take();
            return node;
        }
        fail();
    }

    // a < b is b > a.
    static std::string Mirrored(const std::string& op) {
        if (op == "<")
            return ">";
        if (op == ">")
            return "<";
        if (op == "<=")
            return ">=";
        if (op == ">=")
            return "<=";
        return op;
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

// Which comparisons a column's type allows here.
enum class Family { Numeric, Character, Temporal, Other };

Family FamilyOf(BaseType base) {
    switch (base) {
        case BaseType::Bit:
        case BaseType::TinyInt:
        case BaseType::SmallInt:
        case BaseType::Int:
        case BaseType::BigInt:
        case BaseType::Decimal:
        case BaseType::Numeric:
        case BaseType::Money:
        case BaseType::SmallMoney:
            return Family::Numeric;
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar:
            return Family::Character;
        case BaseType::Date:
        case BaseType::DateTime:
        case BaseType::SmallDateTime:
        case BaseType::DateTime2:
            return Family::Temporal;
        default:
            return Family::Other;
    }
}

// An exact number as sign, integer digits without leading zeros and fraction digits without
// trailing zeros; zero has no sign.
struct ExactNumber {
    bool negative = false;
    std::string whole;
    std::string fraction;
};

ExactNumber ParseExact(std::string_view text) {
    ExactNumber n;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        n.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    n.whole = whole;
    n.fraction = fraction;
    if (n.whole.empty() && n.fraction.empty()) {
        n.negative = false;
    }
    return n;
}

int CompareMagnitude(const ExactNumber& a, const ExactNumber& b) {
    if (a.whole.size() != b.whole.size()) {
        return a.whole.size() < b.whole.size() ? -1 : 1;
    }
    if (const int c = a.whole.compare(b.whole); c != 0) {
        return c < 0 ? -1 : 1;
    }
    const int c = a.fraction.compare(b.fraction);  // no trailing zeros: text order is value order
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareExact(const ExactNumber& a, const ExactNumber& b) {
    if (a.negative != b.negative) {
        return a.negative ? -1 : 1;
    }
    const int c = CompareMagnitude(a, b);
    return a.negative ? -c : c;
}

using Moment = std::tuple<int, int, int, int, int, int, std::uint32_t>;

Moment MomentOf(const SqlValue& value) {
    const SqlDate& d = value.timestamp.date;
    const SqlTime& t = value.timestamp.time;
    if (value.type == ValueType::Date) {
        return {d.year, d.month, d.day, 0, 0, 0, 0};
    }
    return {d.year, d.month, d.day, t.hour, t.minute, t.second, t.nanosecond};
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// Digits of `text` at [from, from + count) as a number, or -1.
int DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || !IsDigit(text[i])) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

DatabaseError DateConversionFailed() {
    return DatabaseError(
        "Conversion failed when converting date and/or time from character string.", "22007", 241);
}

class Bound final : public RowCondition {
public:
    struct Comparison {
        std::size_t column = 0;
        Family family = Family::Other;
        std::string op;
        bool nullLiteral = false;
        ExactNumber number;
        std::string text;
        Moment moment{};
    };
    struct Item {
        Node::Kind kind;
        std::unique_ptr<Item> left, right;
        Comparison comparison;
        bool negated = false;
    };

    explicit Bound(std::unique_ptr<Item> root) : root_(std::move(root)) {}

    bool holds(const std::vector<SqlValue>& row) const override {
        return evaluate(*root_, row) == Truth::True;
    }

private:
    static Truth Of(bool b) { return b ? Truth::True : Truth::False; }

    static Truth Ordered(int c, const std::string& op) {
        if (op == "=")
            return Of(c == 0);
        if (op == "<>" || op == "!=")
            return Of(c != 0);
        if (op == "<")
            return Of(c < 0);
        if (op == "<=")
            return Of(c <= 0);
        if (op == ">")
            return Of(c > 0);
        return Of(c >= 0);
    }

    static Truth Compare(const Comparison& k, const SqlValue& value) {
        if (k.nullLiteral || value.isNull()) {
            return Truth::Unknown;
        }
        switch (k.family) {
            case Family::Numeric: {
                const ExactNumber v = value.type == ValueType::Integer
                                          ? ParseExact(std::to_string(value.integer))
                                          : ParseExact(value.text);
                return Ordered(CompareExact(v, k.number), k.op);
            }
            case Family::Character:
                return Ordered(SqlNamesEqual(value.text, k.text) ? 0 : 1, k.op);
            case Family::Temporal: {
                const Moment m = MomentOf(value);
                return Ordered(m < k.moment ? -1 : m > k.moment ? 1 : 0, k.op);
            }
            case Family::Other:
                break;
        }
        return Truth::Unknown;
    }

    static Truth evaluate(const Item& item, const std::vector<SqlValue>& row) {
        switch (item.kind) {
            case Node::Kind::And: {
                const Truth a = evaluate(*item.left, row);
                if (a == Truth::False) {
                    return a;
                }
                const Truth b = evaluate(*item.right, row);
                return b == Truth::False ? b : a == Truth::True ? b : Truth::Unknown;
            }
            case Node::Kind::Or: {
                const Truth a = evaluate(*item.left, row);
                if (a == Truth::True) {
                    return a;
                }
                const Truth b = evaluate(*item.right, row);
                return b == Truth::True ? b : a == Truth::False ? b : Truth::Unknown;
            }
            case Node::Kind::Not:
                return Not(evaluate(*item.left, row));
            case Node::Kind::IsNull:
                return Of(row[item.comparison.column].isNull() != item.negated);
            case Node::Kind::Compare:
                return Compare(item.comparison, row[item.comparison.column]);
        }
        return Truth::Unknown;
    }

    std::unique_ptr<Item> root_;
};

// Binds the parsed condition to the table's columns and checks each comparison against the
// subset; the first refusal ends it.
class Binder {
public:
    Binder(const FixtureTable& table, std::string_view text) : table_(table), text_(text) {}

    std::unique_ptr<Bound::Item> bind(const Node& node) const {
        auto item = std::make_unique<Bound::Item>();
        item->kind = node.kind;
        item->negated = node.negated;
        if (node.left) {
            item->left = bind(*node.left);
        }
        if (node.right) {
            item->right = bind(*node.right);
        }
        if (node.kind == Node::Kind::Compare || node.kind == Node::Kind::IsNull) {
            item->comparison.column = column(node.column);
        }
        if (node.kind == Node::Kind::Compare) {
            comparison(node, item->comparison);
        }
        return item;
    }

private:
    std::size_t column(const Token& name) const {
        for (std::size_t i = 0; i < table_.columns.size(); ++i) {
            if (SqlNamesEqual(table_.columns[i].name, name.text)) {
                return i;
            }
        }
        throw InvalidColumnName(name.text);
    }

    // A comparison outside the subset: the syntax error names its column.
    [[noreturn]] void refuse(const Token& column) const {
        throw SyntaxError(text_, column.position);
    }

    void comparison(const Node& node, Bound::Comparison& k) const {
        const FixtureColumn& column = table_.columns[k.column];
        k.family = FamilyOf(column.type.base);
        k.op = node.op;
        const Token& literal = node.literal;
        if (k.family == Family::Other) {
            refuse(node.column);
        }
        if (IsKeyword(literal, "null")) {
            k.nullLiteral = true;
            return;
        }
        switch (k.family) {
            case Family::Numeric:
                if (literal.kind != TokenKind::Number) {
                    refuse(node.column);
                }
                k.number = ParseExact(literal.text);
                return;
            case Family::Character:
                // Equality under a case-insensitive collation is exact for ASCII text; ordering
                // and the width, kana and expansion rules for other characters differ between
                // collations, so they stay outside.
                if (literal.kind != TokenKind::String || !IsAscii(literal.text) ||
                    (k.op != "=" && k.op != "<>" && k.op != "!=") || !AsciiColumn(k.column)) {
                    refuse(node.column);
                }
                k.text = literal.text;
                return;
            case Family::Temporal:
                if (literal.kind != TokenKind::String) {
                    refuse(node.column);
                }
                k.moment = moment(column.type.base, literal, node.column);
                return;
            case Family::Other:
                break;
        }
    }

    bool AsciiColumn(std::size_t column) const {
        if (table_.generator) {
            return false;  // values unknown until read
        }
        for (const std::vector<SqlValue>& row : table_.rows) {
            if (!row[column].isNull() && !IsAscii(row[column].text)) {
                return false;
            }
        }
        return true;
    }

    // The literal as a point in time, in the forms that SQL Server reads the same way under
    // every language and DATEFORMAT setting for the column's type, and that the type holds
    // without rounding.
    Moment moment(BaseType base, const Token& literal, const Token& column) const {
        const std::string& s = literal.text;
        int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
        if (s.size() == 8) {
            year = DigitsAt(s, 0, 4);
            month = DigitsAt(s, 4, 2);
            day = DigitsAt(s, 6, 2);
        } else if ((s.size() == 10 || s.size() == 19) && s[4] == '-' && s[7] == '-') {
            const bool withTime = s.size() == 19;
            if (withTime ? base == BaseType::Date
                         : base == BaseType::DateTime || base == BaseType::SmallDateTime) {
                refuse(column);
            }
            year = DigitsAt(s, 0, 4);
            month = DigitsAt(s, 5, 2);
            day = DigitsAt(s, 8, 2);
            if (withTime) {
                if (s[10] != 'T' || s[13] != ':' || s[16] != ':') {
                    refuse(column);
                }
                hour = DigitsAt(s, 11, 2);
                minute = DigitsAt(s, 14, 2);
                second = DigitsAt(s, 17, 2);
            }
        } else {
            refuse(column);
        }
        if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
            refuse(column);
        }
        if (year == 0 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
            hour > 23 || minute > 59 || second > 59) {
            throw DateConversionFailed();
        }
        if (base == BaseType::SmallDateTime && second != 0) {
            refuse(column);  // smalldatetime rounds seconds to the minute
        }
        const Moment m{year, month, day, hour, minute, second, 0};
        const bool outOfRange = (base == BaseType::DateTime && year < 1753) ||
                                (base == BaseType::SmallDateTime &&
                                 (year < 1900 || m > Moment{2079, 6, 6, 23, 59, 0, 0}));
        if (outOfRange) {
            const char* type = base == BaseType::DateTime ? "datetime" : "smalldatetime";
            throw DatabaseError(std::string("The conversion of a varchar data type to a ") + type +
                                    " data type resulted in an out-of-range value.",
                                "22007", 242);
        }
        return m;
    }

    const FixtureTable& table_;
    std::string_view text_;
};

class FilteredRows final : public RowSource {
public:
    FilteredRows(std::unique_ptr<RowSource> rows, std::shared_ptr<const RowCondition> condition)
        : rows_(std::move(rows)), condition_(std::move(condition)) {}

    bool next(std::vector<SqlValue>& row) override {
        while (rows_->next(row)) {
            if (condition_->holds(row)) {
                return true;
            }
        }
        return false;
    }

private:
    std::unique_ptr<RowSource> rows_;
    std::shared_ptr<const RowCondition> condition_;
};

}  // namespace

std::shared_ptr<const RowCondition> CompileRowCondition(const FixtureTable& table,
                                                        std::string_view text, std::size_t offset) {
    Parser parser(text, Lexer(text, offset).tokens());
    const std::unique_ptr<Node> root = parser.condition();
    return std::make_shared<Bound>(Binder(table, text).bind(*root));
}

QueryResult FilteredResult(QueryResult result, std::shared_ptr<const RowCondition> condition) {
    result.rows = std::make_unique<FilteredRows>(std::move(result.rows), std::move(condition));
    return result;
}

}  // namespace ds
