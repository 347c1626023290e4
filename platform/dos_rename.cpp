// Renaming a file over another in one step: the host's rename, with the DOS rules for what
// may stand at the new name.
#include "platform/dos_internal.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace dos
{

using namespace internal;

Error ReplaceFile(std::string_view from, std::string_view to)
{
	bool console = false;
	if (IsDeviceName(from, console) || IsDeviceName(to, console)) {
		return Error::AccessDenied;
	}
	return Guarded([&]() -> Outcome {
		Resolved source;
		if (const Outcome o = Resolve(from, source); !o.ok()) {
			return o;
		}
		if (!source.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		if (!S_ISREG(source.lst.st_mode)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		Resolved target;
		if (const Outcome o = Resolve(to, target); !o.ok()) {
			return o;
		}
		if (target.drive != source.drive) {
			return Outcome::Fail(Error::NotSameDevice);
		}
		if (target.is_root || target.trailing_separator) {
			return Outcome::Fail(Error::AccessDenied);
		}
		// A link is replaced as a link; anything else must be a writable regular file.
		if (target.exists && !S_ISLNK(target.lst.st_mode) &&
		    (!S_ISREG(target.lst.st_mode) || IsReadOnly(target.lst))) {
			return Outcome::Fail(Error::AccessDenied);
		}
		if (std::rename(source.host.c_str(), target.host.c_str()) != 0) {
			const int err = errno;
			return err == EXDEV ? Outcome::Fail(Error::NotSameDevice)
			                    : FromErrno(err, IoKind::Write, target.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
