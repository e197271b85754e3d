// The text of a quoted literal that holds a line break, written so that the server and the
// line-based script clients read back the very value. SQL Server removes a backslash followed by
// LF or CR LF inside a string constant (line continuation), and sqlcmd and SSMS take a script line
// that is a batch separator or one of their commands (GO, :r, !!, EXIT ...) as theirs even inside a
// string. Both are undone by inserting continuations of our own, backslash + CR LF, which the
// server removes: the literal stays one constant of the same type and length.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// True when `text` holds a CR or an LF, the only values that need the form below.
bool HoldsLineBreak(std::string_view text);

// Appends `text` with every "'" written twice and:
// - after each backslash directly followed by LF or CR LF, a backslash + CR LF, so that the
//   value's backslash and line break both stay;
// - in each line after a line break of the value (LF, CR LF or a lone CR) that sqlcmd or SSMS
//   would take as a command, a backslash + CR LF right after its first non-blank character,
//   repeated on the rest while that again reads as a command.
void AppendLoadSafeText(std::string& out, std::string_view text);

// True when a script line that begins with `line` (up to its first CR or LF, or the whole text
// where there is none) is taken by sqlcmd or SSMS as a command: after blanks, a ":" command,
// "!!", or GO, QUIT, RESET or ED standing as a word, or EXIT in any form (letter case ignored).
bool ReadsAsClientCommand(std::string_view line);

}  // namespace ds
