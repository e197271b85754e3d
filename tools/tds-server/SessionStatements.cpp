#include "SessionStatements.h"

#include <regex>
#include <string>

namespace ds::tds {

namespace {

class SingleValue final : public ResultSet {
public:
    SingleValue(ResultColumn column, SqlValue value)
        : columns_{std::move(column)}, value_(std::move(value)) {}
    const std::vector<ResultColumn>& columns() const override { return columns_; }
    bool next(std::vector<SqlValue>& row) override {
        if (done_) {
            return false;
        }
        done_ = true;
        row.assign(1, value_);
        return true;
    }

private:
    std::vector<ResultColumn> columns_;
    SqlValue value_;
    bool done_ = false;
};

bool Matches(std::string_view text, const char* pattern) {
    static constexpr auto flags = std::regex::icase | std::regex::ECMAScript;
    return std::regex_match(text.begin(), text.end(), std::regex(pattern, flags));
}

}  // namespace

std::optional<StatementResult> AnswerSessionStatement(std::string_view text, std::uint16_t spid) {
    if (Matches(text, R"(\s*set\s+textsize\s+\d+\s*;?\s*)")) {
        StatementResult r;
        r.parts.emplace_back();
        return r;
    }
    if (Matches(text, R"(\s*select\s+@@spid\s*;?\s*)")) {
        ResultColumn c{"", {SqlServerType::SmallInt, 0, 0, 0}, false, false, false, ""};
        SqlValue v;
        v.setInteger(spid);
        StatementResult r;
        r.parts.push_back({std::make_unique<SingleValue>(std::move(c), std::move(v)), 1});
        return r;
    }
    return std::nullopt;
}

}  // namespace ds::tds
