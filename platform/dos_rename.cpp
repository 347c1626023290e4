// Renaming a file or directory (function 56h): within one drive, never over an existing
// entry, a link renamed as a link.
#include "platform/dos_internal.h"

#include <cerrno>
#include <cstdio>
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
		if (std::rename(from.host.c_str(), target.c_str()) != 0) {
			return FromErrno(errno, IoKind::Write, from.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
