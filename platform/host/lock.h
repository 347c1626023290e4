// One automatic run at a time per home: an exclusive lock (flock) on a lock file there,
// held until the program ends, when the kernel releases it, so that a killed run never
// leaves a stale lock. The holder's process id is written into the file for a refused run
// to name.
#pragma once

#include <cstdint>
#include <string>

namespace platform
{

enum class LockState : uint8_t {
	Taken,        // the lock is the program's until it ends
	Busy,         // another process holds it (still after the wait)
	CannotCreate, // the lock file cannot be created or opened
};

struct RunLock {
	LockState state = LockState::CannotCreate;
	long holder_pid = 0; // Busy: the holder's process id, 0 when unknown
};

// Takes the lock on the file at the host path, creating it when missing, waiting up to
// wait_seconds for another holder to let go, or until the function SetLockWaitEnd gave
// answers true. A file without the owner's write permission is not opened, as DOS opens
// no read-only file for writing.
RunLock LockHostFile(const std::string &host_path, uint32_t wait_seconds);

// What ends a wait for the lock early (start-up gives the console's Ctrl-Break); none
// when null.
void SetLockWaitEnd(bool (*ends_wait)());

} // namespace platform
