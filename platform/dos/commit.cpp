// Committing a file (function 68h): everything written through the handle reaches the
// medium before the call returns, so that a file renamed into place afterwards is whole
// even after a power cut.
#include "platform/dos/internal.h"

#include <cerrno>
#include <unistd.h>

namespace dos
{

using namespace internal;

Error CommitFile(uint16_t handle)
{
	const int fd = HostDescriptor(handle);
	if (fd < 0) {
		return Error::InvalidHandle;
	}
	while (::fdatasync(fd) != 0) {
		if (errno == EINTR) {
			continue;
		}
		// Devices and pipes have nothing to commit.
		if (errno == EINVAL || errno == EROFS) {
			return Error::None;
		}
		return FromErrno(errno, IoKind::Write, 0).error;
	}
	return Error::None;
}

} // namespace dos
