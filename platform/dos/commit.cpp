// Committing a file (function 68h): everything written through the handle reaches the
// medium before the call returns, so that a file renamed into place afterwards is whole
// even after a power cut. A long file can have its finished stretches started on their
// way while the rest is still being written.
#include "platform/dos/internal.h"
#include "platform/host/dir_sync.h"
#include "platform/host/file_system.h"

namespace dos
{

using namespace internal;

Error CommitFile(uint16_t handle)
{
	const int fd = HostDescriptor(handle);
	if (fd < 0) {
		return Error::InvalidHandle;
	}
	const int err = platform::HostCommit(fd);
	return err == 0 ? Error::None : FromErrno(err, IoKind::Write, 0).error;
}

void StartCommit(uint16_t handle, uint64_t offset_bytes, uint64_t length_bytes)
{
	const int fd = HostDescriptor(handle);
	if (fd < 0 || length_bytes == 0) {
		return;
	}
	platform::HostStartWriteback(fd, offset_bytes, length_bytes);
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
