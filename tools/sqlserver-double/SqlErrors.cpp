/*
 * Builds the errors as values: each error function returns a DatabaseError with its text, SQLSTATE
 * and native number, and the caller throws it. Syntax errors need a token to quote, so the
 * one-argument SyntaxError finds how far the text follows a known statement, and the two-argument
 * one has TokenAt turn that position into a word. Names are UTF-8, but the identifier limit is
 * counted in UTF-16 units, by IdentifierTooLong as a test and again by TooLongIdentifier to cut
 * the quoted part.
 */
#include "SqlErrors.h"

#include <algorithm>

#include "StatementTexts.h"

namespace ds {

namespace {

// Takes an unsigned char because a signed one could never reach 0x80. Those bytes belong to
// multi-byte UTF-8 characters, and counting them as word bytes keeps such a character whole in the
// quoted token.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '#' || c == '$' || c >= 0x80;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The word that contains `pos` or ends right before it, else the token that follows it across
// blanks; the last token of the text when nothing follows.
std::string TokenAt(std::string_view text, std::size_t pos) {
    // In "select * form [T]" the text leaves "select * from " at position 10, just after the "f".
    // Stepping back to 9 lands inside the word, and widening both ways yields "form" instead of
    // "orm".
    pos = std::min(pos, text.size());
    if (pos > 0 && IsWordByte(static_cast<unsigned char>(text[pos - 1]))) {
        --pos;  // the text leaves the known one inside or right after this word
    }
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    // Only blanks were left, so the last token before them is quoted. A text that is empty or all
    // blanks has none and gives near ''.
    if (pos == text.size()) {
        while (pos > 0 && IsBlank(text[pos - 1])) {
            --pos;
        }
        if (pos == 0) {
            return {};
        }
        --pos;
    }
    // Anything else that isn't blank is a token of one character, such as "[" or ",".
    if (!IsWordByte(static_cast<unsigned char>(text[pos]))) {
        return std::string(1, text[pos]);
    }
    std::size_t start = pos;
    while (start > 0 && IsWordByte(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    std::size_t end = pos;
    while (end < text.size() && IsWordByte(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return std::string(text.substr(start, end - start));
}

// Compares bytes, letter case included: "SELECT" and "select" share a prefix of 0.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

}  // namespace

DatabaseError SyntaxError(std::string_view text, std::size_t position) {
    return DatabaseError("Incorrect syntax near '" + TokenAt(text, position) + "'.", "42000", 102);
}

DatabaseError SyntaxError(std::string_view text) {
    using namespace statements;
    // Stays 0 when the text resembles no statement in the list, and the error then names the first
    // token.
    std::size_t best = 0;
    for (std::string_view known :
         {IdentityColumns, InsertableColumns, AllRowsPrefix, UserTables, UserTableSchemas,
          UserTableColumns, ForeignKeys, Databases, ReferencedTablesWalk, ReferencingTablesWalk,
          InsertReferencedCheck, DeleteReferencedCheck}) {
        // The longest match wins, so the error points at the latest place where the text still
        // followed some statement.
        best = std::max(best, CommonPrefix(text, known));
    }
    return SyntaxError(text, best);
}

// `rest` is the text after the opening bracket, quoted in full up to the end of the statement.
DatabaseError UnclosedQuotation(std::string_view rest) {
    return DatabaseError(
        "Unclosed quotation mark after the character string '" + std::string(rest) + "'.", "42000",
        105);
}

DatabaseError InvalidObjectName(std::string_view name) {
    return DatabaseError("Invalid object name '" + std::string(name) + "'.", "42S02", 208);
}

DatabaseError SnapshotNotAllowed(std::string_view database) {
    return DatabaseError("Snapshot isolation transaction failed accessing database '" +
                             std::string(database) +
                             "' because snapshot isolation is not allowed in this database. Use "
                             "ALTER DATABASE to allow snapshot isolation.",
                         "42000", 3952);
}

DatabaseError NoTransactionToCommit() {
    return DatabaseError("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.",
                         "25000", 3902);
}

DatabaseError InvalidColumnName(std::string_view name) {
    return DatabaseError("Invalid column name '" + std::string(name) + "'.", "42S22", 207);
}

DatabaseError OperandTypeClash(std::string_view from, std::string_view to) {
    return DatabaseError(
        "Operand type clash: " + std::string(from) + " is incompatible with " + std::string(to),
        "22018", 206);
}

DatabaseError EmptyIdentifier() {
    return DatabaseError(
        "An object or column name is missing or empty. For SELECT INTO statements, verify each "
        "column has a name. For other statements, look for empty alias names. Aliases defined "
        "as \"\" or [] are not allowed. Change the alias to a valid name.",
        "42000", 1038);
}

namespace {

// Characters as SQL Server counts them in identifiers: UTF-16 code units.
std::size_t Utf16Length(std::string_view text) {
    // Counts lead bytes and skips continuation bytes (10xxxxxx). A lead byte from 0xF0 starts a
    // four-byte character, which UTF-16 stores as a surrogate pair, hence 2.
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            n += c >= 0xF0 ? 2 : 1;
        }
    }
    return n;
}

}  // namespace

bool IdentifierTooLong(std::string_view name) {
    return Utf16Length(name) > 128;
}

DatabaseError TooLongIdentifier(std::string_view name) {
    // The message quotes the first 128 characters.
    std::size_t units = 0;
    // Advances by whole characters, so the quoted part never ends inside a UTF-8 sequence.
    std::size_t end = 0;
    while (end < name.size()) {
        const unsigned char c = static_cast<unsigned char>(name[end]);
        const std::size_t width = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const std::size_t counted = c >= 0xF0 ? 2 : 1;
        // A surrogate pair isn't split at the limit: after 127 units a four-byte character would
        // make 129, so the quote stops at 127.
        if (units + counted > 128) {
            break;
        }
        units += counted;
        end += width;
    }
    // substr clamps the count, so a name that breaks off inside its last character can't be read
    // past its end.
    return DatabaseError("The identifier that starts with '" + std::string(name.substr(0, end)) +
                             "' is too long. Maximum length is 128.",
                         "42000", 103);
}

// The native number is 0, as in CommunicationLinkFailure: these are client-side errors without a
// SQL Server number.
DatabaseError ProviderNotFound() {
    return DatabaseError("Provider cannot be found. It may not be properly installed.", "IM002", 0);
}

// One text covers both a missing server and a refused one, so the message doesn't tell them apart.
DatabaseError ServerNotFound() {
    return DatabaseError(
        "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.",
        "08001", 17);
}

DatabaseError UntrustedDomain() {
    return DatabaseError(
        "Login failed. The login is from an untrusted domain and cannot be used with Windows "
        "authentication.",
        "28000", 18452);
}

// The user name is the only part of the credentials that goes into the message.
DatabaseError LoginFailed(std::string_view user) {
    return DatabaseError("Login failed for user '" + std::string(user) + "'.", "28000", 18456);
}

DatabaseError CannotOpenDatabase(std::string_view name) {
    return DatabaseError("Cannot open database \"" + std::string(name) +
                             "\" requested by the login. The login "
                             "failed.",
                         "42000", 4060);
}

// Error 4064 concerns the login's own default database and 4060 one that was asked for, so no name
// is quoted here.
DatabaseError CannotOpenDefaultDatabase() {
    return DatabaseError("Cannot open user default database. Login failed.", "42000", 4064);
}

DatabaseError CommunicationLinkFailure() {
    return DatabaseError("Communication link failure", "08S01", 0);
}

}  // namespace ds
