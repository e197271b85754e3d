// The server's databases as the settings dialog lists them: the names of
// master.dbo.sysdatabases, read on a connection to the server's master database.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "DbQuery.h"

namespace ds {

inline constexpr std::string_view DatabaseListQuery = "select [name] from master.dbo.sysdatabases";

// Sets the text of `query` to DatabaseListQuery, opens it and passes the "Name" of every row to
// `add`, in result order. Throws DatabaseError (opening or reading a row); the names passed
// before the failure stay passed.
void ReadServerDatabases(DbQuery& query, const std::function<void(const std::string&)>& add);

}  // namespace ds
