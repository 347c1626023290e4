// Making and removing directories, with the refusals DOS makes.
#include "platform/dos/internal.h"

#include "platform/host/file_system.h"

namespace dos
{

using namespace internal;

namespace
{

bool HasWildcard(std::string_view s)
{
	return s.find_first_of("*?") != std::string_view::npos;
}

// True when the host directory is the current directory of a mapped drive.
bool IsSomeCurrentDirectory(const struct stat &target)
{
	// Device and inode are compared instead of paths, so a directory reached through another drive
	// or a link is still recognised. A drive whose current directory cannot be read is passed
	// over.
	for (const Drive &d : Drives()) {
		struct stat st {
		};
		if (d.mapped && platform::HostStat(JoinHost(d.root, d.cwd), st) == 0 &&
		    st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
			return true;
		}
	}
	return false;
}

} // namespace

Error MakeDirectory(std::string_view path)
{
	return Guarded([&]() -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		// The root must be turned away before the wildcard test, which reads the last component.
		if (res.exists || res.is_root) {
			return Outcome::Fail(Error::AccessDenied);
		}
		if (HasWildcard(res.components.back())) {
			return Outcome::Fail(Error::PathNotFound);
		}
		if (const int err = platform::HostMakeDirectory(res.host); err != 0) {
			return FromErrno(err, IoKind::Directory, res.drive);
		}
		return Outcome::Ok();
	});
}

Error RemoveDirectory(std::string_view path)
{
	return Guarded([&]() -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		// The stat data is the entry's own, so a link to a directory is refused here like a plain
		// file.
		if (!res.exists || !S_ISDIR(res.lst.st_mode)) {
			return Outcome::Fail(Error::PathNotFound);
		}
		// Tested before the root: a root that is some drive's current directory gives error 16,
		// any other root error 5.
		if (IsSomeCurrentDirectory(res.lst)) {
			return Outcome::Fail(Error::CurrentDirectory);
		}
		if (res.is_root) {
			return Outcome::Fail(Error::AccessDenied);
		}
		if (const int err = platform::HostRemoveDirectory(res.host); err != 0) {
			return FromErrno(err, IoKind::Directory, res.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
