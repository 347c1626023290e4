// The host's file system by host path, for the rooms above and the companion tools: each
// call answers 0 or the host's error number, never leaving it in errno for the caller.
#pragma once

#include <string>

namespace platform
{

// True when an entry of any kind stands at the path (a link itself, not followed).
bool HostEntryExists(const std::string &path);

// Makes each missing directory of the path (mode 0755 before the umask); 0 when the whole
// path is a directory then, else the error of the level that could not be made.
int MakeHostDirectories(const std::string &path);

} // namespace platform
