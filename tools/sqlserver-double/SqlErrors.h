// The errors of SQL Server and of the OLE DB provider that the test double raises, with their
// messages, SQLSTATEs and native error numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DatabaseError.h"

namespace ds {

// 102 "Incorrect syntax near '<token>'.": the token is the one where `text` leaves every
// statement the double knows (or the one at `position` when given).
DatabaseError SyntaxError(std::string_view text);
DatabaseError SyntaxError(std::string_view text, std::size_t position);
// 105, for an identifier whose closing bracket is missing.
DatabaseError UnclosedQuotation(std::string_view rest);
// 208 "Invalid object name '<name>'." (42S02).
DatabaseError InvalidObjectName(std::string_view name);
// 207 "Invalid column name '<name>'." (42S22).
DatabaseError InvalidColumnName(std::string_view name);
// 206 "Operand type clash: <from> is incompatible with <to>" (22018).
DatabaseError OperandTypeClash(std::string_view from, std::string_view to);
// 1038, for the empty identifier [].
DatabaseError EmptyIdentifier();
// 103, for an identifier of more than 128 characters.
bool IdentifierTooLong(std::string_view name);
DatabaseError TooLongIdentifier(std::string_view name);

DatabaseError ProviderNotFound();
// The refusal of an unknown or unreachable server (08001).
DatabaseError ServerNotFound();
DatabaseError UntrustedDomain();
DatabaseError LoginFailed(std::string_view user);
DatabaseError CannotOpenDatabase(std::string_view name);
DatabaseError CannotOpenDefaultDatabase();
// 3952, for a read in a transaction at SNAPSHOT isolation of a database that does not allow it.
DatabaseError SnapshotNotAllowed(std::string_view database);
// 3902, for COMMIT TRANSACTION outside a transaction.
DatabaseError NoTransactionToCommit();
// A connection that broke (08S01).
DatabaseError CommunicationLinkFailure();

}  // namespace ds
