// The condition of a filtered all-rows query "select * from [t] where CONDITION", for the
// subset of conditions the double can evaluate exactly as SQL Server does: comparisons of a
// column with a literal, IS [NOT] NULL, AND, OR, NOT and parentheses, on numeric, character
// and date columns. Anything else is refused with SQL Server's error, so a filter the double
// would answer differently from a server never passes silently. Internal to the test double.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "FixtureModel.h"
#include "ServerDouble.h"

namespace ds {

class RowCondition {
public:
    virtual ~RowCondition() = default;
    // Whether the condition is true for `row` (false and unknown both leave the row out).
    virtual bool holds(const std::vector<SqlValue>& row) const = 0;
};

// Parses and checks `condition`, which starts at `offset` of the statement `text`, against the
// columns of `table`. Throws DatabaseError: 207 for an unknown column, 241 for a date literal
// that is no date, 102 near the first token outside the supported subset.
std::shared_ptr<const RowCondition> CompileRowCondition(const FixtureTable& table,
                                                        std::string_view text, std::size_t offset);

// `result` with only the rows for which `condition` holds; the rows are still pulled one at a
// time.
QueryResult FilteredResult(QueryResult result, std::shared_ptr<const RowCondition> condition);

}  // namespace ds
