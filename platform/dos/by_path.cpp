/*
 * Turns a DOS path into a host path and hands it to the host's lock or termination service, which
 * is not called when that fails.
 */
#include "platform/dos/by_path.h"

#include "platform/dos/dos.h"
#include "platform/host/termination.h"

namespace platform
{

RunLock LockRun(std::string_view dos_path, uint32_t wait_seconds)
{
	const dos::Result<std::string> host = dos::HostPathOf(dos_path);
	return host.ok() ? LockHostFile(host.value, wait_seconds) : RunLock{};
}

bool RemoveOnTermination(std::string_view dos_path)
{
	const dos::Result<std::string> host = dos::HostPathOf(dos_path);
	return host.ok() && RemoveHostFileOnTermination(host.value);
}

} // namespace platform
