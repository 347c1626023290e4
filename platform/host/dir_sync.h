// The durability of a rename: POSIX makes a new name survive a power cut only once the
// directory that holds it has been synced.
#pragma once

#include <string>

namespace platform
{

// Puts the host directory's entries on the medium; 0, or the errno of the failure. A file
// system that keeps no directories to sync (EINVAL) counts as done.
int SyncHostDirectory(const std::string &host_dir);

} // namespace platform
