// --password-file FILE: the password of the login as the first line of a file that only its
// owner may read, so that it never stands on a command line or in the environment.
//
// On POSIX the file (a symbolic link followed) must be a regular file of this user with no
// permission for its group or others (mode 600 or 400, as ssh and libpq ask of their key and
// password files). On Windows it must belong to this user, and its access list may let no one
// but this user, SYSTEM and the Administrators read it (as OpenSSH for Windows checks key files):
// no inherited "Users" or "Everyone" entry, and not a file without any access list.
#pragma once

#include <filesystem>
#include <string>

namespace ds::cli {

// The first line of `file`, without its line end (LF or CR LF). Throws CommandFailure naming
// the file and what is wrong: it cannot be read, is no regular file, belongs to another user,
// others may read it, is larger than 64 KiB or empty.
std::string ReadPasswordFile(const std::filesystem::path& file);

// The first line of a password file's bytes. Throws CommandFailure for no bytes at all.
std::string PasswordOfFileText(const std::filesystem::path& file, const std::string& text);

}  // namespace ds::cli
