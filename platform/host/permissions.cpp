#include "platform/host/permissions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

bool HostPermissions(const std::string &host_path, uint32_t &mode)
{
	struct stat st {
	};
	if (::stat(host_path.c_str(), &st) != 0) {
		return false;
	}
	mode = static_cast<uint32_t>(st.st_mode & 07777);
	return true;
}

int RestrictHostPermissions(const std::string &host_path, uint32_t mask)
{
	// Opened without following a link, so that a link put in place of the file never
	// changes what it leads to.
	const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		return errno == ELOOP ? 0 : errno;
	}
	struct stat st {
	};
	int err = 0;
	if (::fstat(fd, &st) != 0) {
		err = errno;
	} else {
		const auto kept = static_cast<mode_t>(st.st_mode & 07777 & mask);
		if (kept != (st.st_mode & 07777) && ::fchmod(fd, kept) != 0) {
			err = errno;
		}
	}
	::close(fd);
	return err;
}

} // namespace platform
