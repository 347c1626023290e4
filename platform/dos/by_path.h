// Host services named by a DOS path: the path is resolved as every file service resolves
// it, and the host file it names is handed on to host/.
#pragma once

#include "platform/host/lock.h"

#include <cstdint>
#include <string_view>

namespace platform
{

// Takes the run lock on the file at the DOS path (LockHostFile); a path that cannot be
// resolved is a lock file that cannot be created.
RunLock LockRun(std::string_view dos_path, uint32_t wait_seconds);

// The file to remove should a termination signal end the run now (a DOS path; one at a
// time). False when the path cannot be resolved; nothing is then registered.
bool RemoveOnTermination(std::string_view dos_path);

} // namespace platform
