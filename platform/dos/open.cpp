// Opening and creating files by name, the NUL and CON devices among them, and deleting
// them, with the DOS rules for what may stand at the name.
#include "platform/dos/open_files.h"
#include "platform/host/file_system.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

namespace dos
{

using namespace internal;

namespace
{

platform::HostAccess HostAccessOf(uint8_t access)
{
	switch (access) {
	case open_mode::Read:
		return platform::HostAccess::Read;
	case open_mode::Write:
		return platform::HostAccess::Write;
	default:
		return platform::HostAccess::ReadWrite;
	}
}

// Opens a device name into a slot: NUL is the host's null device, CON the console.
Error OpenDevice(bool console, uint8_t access, int slot)
{
	if (console) {
		Install(slot, Handle{Handle::Kind::Console, -1, false, false, access, NoDrive});
		return Error::None;
	}
	int fd = -1;
	if (const int err = platform::HostOpenNull(HostAccessOf(access), fd); err != 0) {
		return FromErrno(err, IoKind::Other, 0).error;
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
		// Without blocking, as a FIFO opened by name would wait for its other end: the
		// descriptor is a file for DOS only when it is a regular one. What resolved to a
		// file itself is opened only as that: a link swapped in meanwhile is not
		// followed (ELOOP).
		platform::HostOpening how;
		how.access = HostAccessOf(access);
		how.non_blocking = true;
		how.no_follow = !link;
		int fd = -1;
		if (const int err = platform::HostOpen(res.host, how, fd); err != 0) {
			return FromErrno(err, IoKind::Other, res.drive);
		}
		if (!platform::KeepIfRegular(fd, how)) {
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
			if (const int err = platform::HostUnlink(res.host); err != 0) {
				return FromErrno(err, IoKind::Write, res.drive);
			}
		} else if (res.exists && (!S_ISREG(res.lst.st_mode) || IsReadOnly(res.lst))) {
			// A directory, a read-only file, a FIFO, socket or device.
			return Outcome::Fail(Error::AccessDenied);
		}
		if (!res.exists && HasWildcard(res.components.back())) {
			return Outcome::Fail(Error::PathNotFound);
		}
		platform::HostOpening how;
		how.access = platform::HostAccess::ReadWrite;
		how.create = true;
		how.exclusive = must_be_new;
		how.truncate = !must_be_new;
		how.no_follow = true;
		how.non_blocking = true;
		int fd = -1;
		if (const int err = platform::HostOpen(res.host, how, fd); err != 0) {
			if (err == ENOENT || err == ENOTDIR) {
				return Outcome::Fail(Error::PathNotFound);
			}
			if (err == EEXIST && must_be_new) {
				return Outcome::Fail(Error::FileExists);
			}
			return FromErrno(err, IoKind::Write, res.drive);
		}
		if (!platform::KeepIfRegular(fd, how)) {
			return Outcome::Fail(Error::AccessDenied);
		}
		struct stat st = {};
		if ((attributes & attr::ReadOnly) && platform::HostFstat(fd, st) == 0) {
			platform::HostFchmod(fd, st.st_mode & 07777 & static_cast<mode_t>(~0222));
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
		if (const int err = platform::HostUnlink(res.host); err != 0) {
			return FromErrno(err, IoKind::Write, res.drive);
		}
		return Outcome::Ok();
	});
}

} // namespace dos
