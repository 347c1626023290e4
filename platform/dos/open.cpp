// Opening and creating files by name, the NUL and CON devices among them, and deleting
// them, with the DOS rules for what may stand at the name.
#include "platform/dos/open_files.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dos
{

using namespace internal;

namespace
{

// A descriptor opened without blocking (a FIFO opened by name would wait for its other
// end) is a file for DOS only when it is a regular one; it goes back to blocking I/O.
// open_flags are those it was opened with: F_SETFL takes only the status flags of them.
bool KeepIfRegular(int fd, int open_flags)
{
	struct stat st {
	};
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		::close(fd);
		return false;
	}
	return ::fcntl(fd, F_SETFL, open_flags & ~O_NONBLOCK) == 0;
}

int HostFlags(uint8_t access)
{
	switch (access) {
	case open_mode::Read:
		return O_RDONLY;
	case open_mode::Write:
		return O_WRONLY;
	default:
		return O_RDWR;
	}
}

// Opens a device name into a slot: NUL is the host's null device, CON the console.
Error OpenDevice(bool console, uint8_t access, int slot)
{
	if (console) {
		Install(slot, Handle{Handle::Kind::Console, -1, false, false, access, NoDrive});
		return Error::None;
	}
	const int fd = ::open("/dev/null", HostFlags(access) | O_CLOEXEC);
	if (fd < 0) {
		return FromErrno(errno, IoKind::Other, 0).error;
	}
	Install(slot, Handle{Handle::Kind::Host, fd, true, false, access, NoDrive});
	return Error::None;
}

// What opening and creating share: an armed failure, the drive, a free handle, a device
// name; a file is then opened by open_file(slot), under the critical-error handler.
template <typename OpenFile>
Result<uint16_t> OpenByName(std::string_view path, machine::Call call, uint8_t device_access,
                            OpenFile &&open_file)
{
	Result<uint16_t> r;
	uint8_t drive = 0;
	bool console = false;
	const int slot = SlotForNewFile();
	if (ArmedFailure(call, r.error)) {
		return r;
	} else if (const Outcome o = DriveOfPath(path, drive); !o.ok()) {
		r.error = o.error;
	} else if (slot < 0) {
		r.error = Error::TooManyOpenFiles;
	} else if (IsDeviceName(path, console)) {
		r.error = OpenDevice(console, device_access, slot);
	} else {
		r.error = Guarded([&]() { return open_file(slot); });
	}
	if (r.ok()) {
		r.value = static_cast<uint16_t>(slot);
	}
	return r;
}

bool HasWildcard(std::string_view s)
{
	return s.find_first_of("*?") != std::string_view::npos;
}

} // namespace

namespace
{
bool LinkedOpensRefused = false;
} // namespace

void RefuseLinkedOpens(bool refuse)
{
	LinkedOpensRefused = refuse;
}

Result<uint16_t> Open(std::string_view path, uint8_t mode)
{
	Result<uint16_t> r;
	const uint8_t access = mode & 0x07;
	if (access > open_mode::ReadWrite) {
		r.error = Error::InvalidAccessCode;
		return r;
	}
	return OpenByName(path, machine::Call::Open, access, [&](int slot) -> Outcome {
		Resolved res;
		struct stat st {
		};
		if (const Outcome o = ResolveRegularFile(path, res, st); !o.ok()) {
			return o;
		}
		// DOS refuses to write a read-only file, whoever the host thinks we are.
		if (access != open_mode::Read && IsReadOnly(st)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		const bool link = S_ISLNK(res.lst.st_mode);
		if (link && LinkedOpensRefused) {
			return Outcome::Fail(Error::AccessDenied);
		}
		// What resolved to a file itself is opened only as that: a link swapped in
		// meanwhile is not followed (ELOOP).
		const int flags =
		    HostFlags(access) | O_CLOEXEC | O_NONBLOCK | (link ? 0 : O_NOFOLLOW);
		const int fd = ::open(res.host.c_str(), flags);
		if (fd < 0) {
			return FromErrno(errno, IoKind::Other, res.drive);
		}
		if (!KeepIfRegular(fd, flags)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		return Installed(slot, fd, access, res.drive, true);
	});
}

namespace
{

// Create and CreateNew: a new file of that name, or (unless it must be new) an existing
// regular file truncated.
Result<uint16_t> CreateFile(std::string_view path, uint8_t attributes, bool must_be_new)
{
	const auto create = [&](int slot) -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		if (res.is_root || res.trailing_separator) {
			return Outcome::Fail(res.is_root ? Error::AccessDenied
			                                 : Error::PathNotFound);
		}
		if (res.exists && must_be_new) {
			return Outcome::Fail(Error::FileExists);
		}
		if (res.exists && S_ISLNK(res.lst.st_mode)) {
			// DOS sees a link as a plain file: creating one of that name replaces the
			// link and never truncates a file elsewhere through it.
			if (::unlink(res.host.c_str()) != 0) {
				return FromErrno(errno, IoKind::Write, res.drive);
			}
		} else if (res.exists && (!S_ISREG(res.lst.st_mode) || IsReadOnly(res.lst))) {
			// A directory, a read-only file, a FIFO, socket or device.
			return Outcome::Fail(Error::AccessDenied);
		}
		if (!res.exists && HasWildcard(res.components.back())) {
			return Outcome::Fail(Error::PathNotFound);
		}
		const int exclusive = must_be_new ? O_EXCL : O_TRUNC;
		const int flags =
		    O_RDWR | O_CREAT | exclusive | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
		const int fd = ::open(res.host.c_str(), flags, 0666);
		if (fd < 0) {
			const int err = errno;
			if (err == ENOENT || err == ENOTDIR) {
				return Outcome::Fail(Error::PathNotFound);
			}
			if (err == EEXIST && must_be_new) {
				return Outcome::Fail(Error::FileExists);
			}
			return FromErrno(err, IoKind::Write, res.drive);
		}
		if (!KeepIfRegular(fd, flags)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		struct stat st = {};
		if ((attributes & attr::ReadOnly) && ::fstat(fd, &st) == 0) {
			::fchmod(fd, st.st_mode & 07777 & static_cast<mode_t>(~0222));
		}
		StoreDosAttrib(res.host, fd, attributes);
		return Installed(slot, fd, open_mode::ReadWrite, res.drive, true);
	};
	return OpenByName(path, machine::Call::Create, open_mode::ReadWrite, create);
}

} // namespace

Result<uint16_t> Create(std::string_view path, uint8_t attributes)
{
	return CreateFile(path, attributes, false);
}

Result<uint16_t> CreateNew(std::string_view path, uint8_t attributes)
{
	return CreateFile(path, attributes, true);
}

Error Delete(std::string_view path)
{
	uint8_t drive = 0;
	bool console = false;
	if (Error armed = Error::None; ArmedFailure(machine::Call::Delete, armed)) {
		return armed;
	}
	if (const Outcome o = DriveOfPath(path, drive); !o.ok()) {
		return o.error;
	}
	if (IsDeviceName(path, console)) {
		return Error::AccessDenied;
	}
	return Guarded([&]() -> Outcome {
		Resolved res;
		const Outcome o = Resolve(path, res);
		if (!o.ok()) {
			return o;
		}
		if (!res.exists) {
			return Outcome::Fail(Error::FileNotFound);
		}
		if (res.is_root || S_ISDIR(res.lst.st_mode)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		// A link is removed itself, never its target; a read-only file stays.
		if (!S_ISLNK(res.lst.st_mode) && IsReadOnly(res.lst)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		if (::unlink(res.host.c_str()) != 0) {
			return FromErrno(errno, IoKind::Write, res.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
