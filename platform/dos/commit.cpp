// Committing a file (function 68h): everything written through the handle reaches the
// medium before the call returns, so that a file renamed into place afterwards is whole
// even after a power cut. A long file can have its finished stretches started on their
// way while the rest is still being written.
#include "platform/dos/internal.h"
#include "platform/host/dir_sync.h"

#include <cerrno>
#include <fcntl.h>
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

void StartCommit(uint16_t handle, uint64_t offset_bytes, uint64_t length_bytes)
{
	const int fd = HostDescriptor(handle);
	if (fd < 0 || length_bytes == 0) {
		return;
	}
	// Asynchronous: the pages are queued for writing, the call does not wait for them.
	::sync_file_range(fd, static_cast<off_t>(offset_bytes), static_cast<off_t>(length_bytes),
	                  SYNC_FILE_RANGE_WRITE);
}

Error CommitDirectoryOf(std::string_view path)
{
	return Guarded([&]() -> Outcome {
		Resolved res;
		if (const Outcome o = Resolve(path, res); !o.ok()) {
			return o;
		}
		const std::size_t slash = res.host.find_last_of('/');
		const std::string dir = slash == 0 ? "/" : res.host.substr(0, slash);
		return FromErrno(platform::SyncHostDirectory(dir), IoKind::Write, res.drive);
	});
}

} // namespace dos
