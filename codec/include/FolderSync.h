// Flushing a folder's entries to the disk: a name made, replaced or removed in a folder outlasts
// a power cut only once the folder is flushed too, not by the file's own flush.
#pragma once

#include <string>

namespace kalvero {

// Flush the folder at `path`, or the open folder `folder` (also one opened with O_PATH) that
// `shownPath` names in errors. Throw FileError(SyncFolder). A file system without folders to flush
// (EINVAL) counts as flushed.
void SyncFolder(const std::string& path);
void SyncFolder(int folder, const std::string& shownPath);

} // namespace kalvero
