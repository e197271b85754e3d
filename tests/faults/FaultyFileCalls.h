// Control of the writer's system calls in the fault tests: each kind of call is counted, and the
// k-th call of one chosen kind fails as the kernel would fail it.
#pragma once

#include <array>
#include <string_view>

namespace ds::testing {

// MakeTemporary and Link are the key file's, made on the first save; WriteAt and ReadAt the
// spill files' of tables read in parallel.
enum class FileStep { Create, SetMode, Write, Sync, Rename, MakeTemporary, Link, WriteAt, ReadAt };
inline constexpr std::array<FileStep, 9> AllFileSteps{
    FileStep::Create, FileStep::SetMode, FileStep::Write,
    FileStep::Sync,   FileStep::Rename,  FileStep::MakeTemporary,
    FileStep::Link,   FileStep::WriteAt, FileStep::ReadAt};

std::string_view FileStepName(FileStep step);

// Counts every call from now on and fails the `k`-th call (1 for the first) of `step`; k = 0
// fails none. With `andLater`, every later call of `step` fails too, as on a full disk.
void InjectFault(FileStep step, int k, bool andLater = false);
// Counts every call from now on, failing none.
void CountFileCalls();
// The calls of `step` since the last InjectFault or CountFileCalls.
int FileCalls(FileStep step);
// Whether the chosen call has come (and failed).
bool FaultInjected();
// The permission bits (07777) of the file that the last Create made, as it was just after it
// was made.
unsigned LastCreatedMode();

}  // namespace ds::testing
