// The entries of a tree, opened one at a time from their folder's descriptor: never through a
// symbolic link, never waiting for a FIFO's writer, so that a tree changed during a run cannot
// lead a read or a write outside it.
#pragma once

#include "FileDescriptor.h"
#include "SameFile.h"

#include <string>

namespace kalvero {

// The entry `name` of the open `folder`, opened with `flags` (O_CLOEXEC, O_NOCTTY and
// O_NONBLOCK added) where it lies, a symbolic link there refused (ELOOP); `name` is one part,
// no "/" and no "..". -1 with errno set on failure.
int OpenEntry(int folder, const std::string& name, int flags);

// Whether an entry that fails to open with `error` is gone or no longer of its kind (a link,
// a FIFO without a writer, a file where a folder was).
bool MeansChanged(int error);

// The entry `name` of `folder` opened as the folder `listed` was: an empty FileDescriptor with
// errno set when it cannot be opened, ESTALE when another folder stands there now.
FileDescriptor OpenListedFolder(int folder, const std::string& name, const FileId& listed);

// The note for an entry that is no longer what was listed (swapped for a link, a FIFO, another
// file or folder): it is not coded.
std::string ChangedEntryText(const std::string& path);

} // namespace kalvero
