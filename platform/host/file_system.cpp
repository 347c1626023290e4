#include "platform/host/file_system.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform
{

bool HostEntryExists(const std::string &path)
{
	struct stat st {
	};
	return ::lstat(path.c_str(), &st) == 0;
}

int MakeHostDirectories(const std::string &path)
{
	for (std::size_t i = 1; i <= path.size(); ++i) {
		if (i == path.size() || path[i] == '/') {
			const std::string level = path.substr(0, i);
			if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
				return errno;
			}
		}
	}
	return 0;
}

} // namespace platform
