/*
 * Default raw read for cursors without raw rows: `room` and `rawSize` stay untouched.
 */
#include "SqlEngine.h"

namespace ds {

SqlCursor::RowRead SqlCursor::fetchRaw(RawRowRoom /*room*/, std::size_t& /*rawSize*/,
                                       std::vector<SqlValue>& row) {
    return fetch(row) ? RowRead::Values : RowRead::Nothing;
}

}  // namespace ds
