// A folder of files that appears, or replaces the folder of an earlier run, only once it is
// complete: its files are written into a hidden temporary folder beside the target,
// "." + name + ".datascript-" + 12 hexadecimal digits + ".tmp", which then takes the target's
// place. On Linux an existing target is exchanged with it in one step (renameat2
// RENAME_EXCHANGE) and then removed, so the name always holds a whole folder, the old one or the
// new one; where the file system cannot exchange, and on Windows, the old folder is first
// renamed aside, for a moment in which the name holds none. A failure leaves the target as it
// was and removes the temporary folder. The temporary folder stays locked (flock) while its
// writer lives, and creating a writer removes the unlocked ones that a killed run left (not on
// Windows, which keeps them until removed by hand).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "PosixFile.h"

namespace ds {

class AtomicFolder {
public:
    // Whether a name of a file in the target is one the writer's runs write; an existing target
    // holding anything else (another file, a folder) is refused, so that no file of the user's
    // is lost with it.
    using OwnFileName = std::function<bool(const std::string& name)>;

    // Refuses a target that is no folder or holds files `own` refuses, and makes the temporary
    // folder. A symbolic link to a folder is followed. Throws FileError "Cannot create folder
    // <target>" (with the reason).
    AtomicFolder(std::filesystem::path target, OwnFileName own);
    AtomicFolder(const AtomicFolder&) = delete;
    AtomicFolder& operator=(const AtomicFolder&) = delete;
    // Removes the temporary folder and what it holds unless committed.
    ~AtomicFolder();

    // Where the files go until the commit.
    const std::filesystem::path& path() const { return temporary_; }

    // Puts the temporary folder, whose files must be complete and on disk, in the target's
    // place, with the old target's permissions where there was one, and removes the old one.
    // The old one is checked again, before and after it leaves its place: one that has come to
    // hold something else meanwhile is put back, and nothing of it is removed. Throws FileError
    // "Cannot create folder <target>".
    void commit();

private:
    [[noreturn]] void fail(int systemError);

    // Refuses the folder (the target, or the old target once moved) if it holds anything `own_`
    // refuses.
    void refuseForeign(const std::filesystem::path& folder) const;

    OwnFileName own_;
    std::filesystem::path target_;    // as given: the name in messages
    std::filesystem::path resolved_;  // the folder replaced (links followed)
    std::filesystem::path temporary_;
    UniqueFd lock_;
    bool existed_ = false;
    bool committed_ = false;
};

}  // namespace ds
