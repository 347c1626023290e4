// Renaming (function 56h): within one drive, never over an existing entry, a link renamed
// as a link; and replacing a file by another in one step, with the DOS rules for what may
// stand at the new name.
#include "platform/dos/internal.h"
#include "platform/host/file_system.h"

#include <cerrno>
#include <sys/stat.h>

namespace dos
{

using namespace internal;

Error Rename(std::string_view old_path, std::string_view new_path)
{
	return Guarded([&]() -> Outcome {
		Resolved from;
		if (const Outcome o = Resolve(old_path, from); !o.ok()) {
			return o;
		}
		if (!from.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		if (from.is_root) {
			return Outcome::Fail(Error::AccessDenied);
		}
		Resolved to;
		if (const Outcome o = Resolve(new_path, to); !o.ok()) {
			return o;
		}
		if (to.drive != from.drive) {
			return Outcome::Fail(Error::NotSameDevice);
		}
		if (to.is_root || to.trailing_separator ||
		    to.components.back().find_first_of("*?") != std::string::npos) {
			return Outcome::Fail(Error::PathNotFound);
		}
		// The new name may be the old entry itself in another letter case.
		const bool same_entry = to.exists && to.lst.st_dev == from.lst.st_dev &&
		                        to.lst.st_ino == from.lst.st_ino;
		if (to.exists && !same_entry) {
			return Outcome::Fail(Error::AccessDenied);
		}
		std::string target = to.host;
		if (same_entry) {
			// Resolution found the old spelling; the new one is the name as given.
			std::string_view given = new_path;
			const std::size_t cut = given.find_last_of("\\/:");
			given = cut == std::string_view::npos ? given : given.substr(cut + 1);
			target = to.host.substr(0, to.host.size() - to.components.back().size()) +
			         std::string(given);
		}
		if (const int err = platform::HostRename(from.host, target); err != 0) {
			return FromErrno(err, IoKind::Write, from.drive);
		}
		return Outcome::Ok();
	});
}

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
		if (const int err = platform::HostRename(source.host, target.host); err != 0) {
			return err == EXDEV ? Outcome::Fail(Error::NotSameDevice)
			                    : FromErrno(err, IoKind::Write, target.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
