// Models of the clients that users load scripts with, and of the line-end conversions that a
// script file meets on its way to them (git's core.autocrlf, an editor that normalises mixed line
// ends). A client cuts the file into batches that it sends to the server; a line that it takes as
// a command of its own changes what is loaded.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ds::loading {

// What a client makes of a script file.
struct ClientReading {
    std::vector<std::string> batches;   // sent to the server, in order
    std::vector<std::string> commands;  // lines taken as client commands other than GO
};

// `file` with every line end (CR LF, a lone CR, a lone LF) replaced by `lineEnd`, as the
// strongest of the conversions does.
std::string WithLineEnds(std::string_view file, std::string_view lineEnd);

// A client that reads the script line by line, as sqlcmd of the ODBC tools and the batch
// splitters of the IDEs do: a line ends at CR LF, LF or a lone CR; a line that is a client
// command is the client's wherever it stands, inside a string too (GO [count] ends the batch);
// the other lines of a batch are joined with CR LF. Scripting variables are off (sqlcmd -x).
ClientReading LineByLineClient(std::string_view file);

// go-sqlcmd's batch reader (pkg/sqlcmd/batch.go of microsoft/go-sqlcmd), scripting variables
// off (-x): a line ends at LF, a CR right before it dropped (bufio.Reader.ReadLine), a lone CR
// stays in the line; a command is looked for only at the start of a line that does not begin
// inside a quoted string or a comment, up to the first control character but TAB; the lines of
// a batch are joined with `lineEnd`, go-sqlcmd's SqlcmdEol: LF on Linux and macOS, CR LF on
// Windows. Text left after the last GO is sent as a batch at the end of the file.
ClientReading GoSqlcmd(std::string_view file, std::string_view lineEnd);

// `file` with each line ":r NAME" (sqlcmd's and go-sqlcmd's command, letter case ignored, blanks
// before it allowed) replaced by the bytes of the file NAME, read from `folder` as the clients
// read it from their current folder, and its own :r lines replaced in turn. What the clients then
// read line by line is these bytes. Throws std::runtime_error for a file that cannot be read.
std::string WithIncludedFiles(std::string_view file, const std::filesystem::path& folder);

}  // namespace ds::loading
