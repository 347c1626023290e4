// The removal of everything a host directory holds by its host names, for a scratch
// directory whose entries the DOS services cannot reach (a file named after a DOS
// device, NUL.346, is a device for DOS).
#pragma once

#include <string>

namespace platform
{

// Removes every entry of the host directory, subdirectories depth first; the directory
// itself stays. Links are removed as links, never followed; read-only directories are
// made writable to be emptied. True when the directory is left empty.
bool EmptyHostDirectory(const std::string &host_dir);

} // namespace platform
