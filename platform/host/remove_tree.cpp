/*
 * Empties a host directory through descriptors instead of full paths: each subdirectory is opened
 * relative to its parent, emptied by recursion, then removed by the parent. An entry that cannot
 * be removed makes the result false, but its siblings are still tried.
 */
#include "platform/host/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

// Empties the directory open as dir_fd (which this takes and closes); depth counts the
// levels left, so that no tree, however deep, exhausts the descriptors.
bool EmptyOpenDirectory(int dir_fd, int depth)
{
	DIR *d = ::fdopendir(dir_fd);
	if (d == nullptr) {
		::close(dir_fd);
		return false;
	}
	// Gathered before anything is removed, so that the removals cannot disturb the readdir scan.
	std::vector<std::string> names;
	while (const dirent *e = ::readdir(d)) {
		const std::string name = e->d_name;
		if (name != "." && name != "..") {
			names.push_back(name);
		}
	}
	const int fd = ::dirfd(d);
	bool empty = true;
	for (const std::string &name : names) {
		struct stat st {
		};
		if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
			continue; // gone meanwhile
		}
		if (S_ISDIR(st.st_mode)) {
			if ((st.st_mode & S_IRWXU) != S_IRWXU) {
				::fchmodat(fd, name.c_str(), st.st_mode | S_IRWXU, 0);
			}
			const int sub = ::openat(fd, name.c_str(),
			                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
			// At depth 0 the descriptor is not handed on, so it is closed here; otherwise the
			// recursive call has closed it.
			if (sub < 0 || depth == 0 || !EmptyOpenDirectory(sub, depth - 1)) {
				if (sub >= 0 && depth == 0) {
					::close(sub);
				}
				empty = false;
				continue;
			}
			if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
				empty = false;
			}
		} else if (::unlinkat(fd, name.c_str(), 0) != 0) {
			empty = false;
		}
	}
	::closedir(d);
	return empty;
}

} // namespace

bool EmptyHostDirectory(const std::string &host_dir)
{
	const int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	// Level 64 below host_dir runs at depth 0; a directory at level 65 stays, giving false.
	return fd >= 0 && EmptyOpenDirectory(fd, 64);
}

} // namespace platform
