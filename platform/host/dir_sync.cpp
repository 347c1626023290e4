/*
 * Opens the directory read-only just to fsync it, repeats the sync while signals interrupt it, and
 * saves errno before close can overwrite it.
 */
#include "platform/host/dir_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{

int SyncHostDirectory(const std::string &host_dir)
{
	const int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		return errno;
	}
	int err = 0;
	while (::fsync(fd) != 0) {
		if (errno == EINTR) {
			continue;
		}
		err = errno == EINVAL ? 0 : errno;
		break;
	}
	::close(fd);
	return err;
}

} // namespace platform
