// The handles: each process's handle table in its prefix over the layer's open-file table
// of host descriptors (all close-on-exec), the NUL and CON devices, and the DOS rules for
// opening, creating and deleting files.
#include "platform/crt/crt.h"
#include "platform/dos/internal.h"
#include "platform/machine/dos_memory.h"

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

// An entry of the layer's open-file table. Handles of the handle tables in prefixes hold
// its number; duplicates and inherited handles share the entry, which closes when the
// last handle to it goes.
struct Handle {
	enum class Kind : uint8_t { Free, Host, Console };
	Kind kind = Kind::Free;
	int fd = -1;
	bool owned = false;   // the descriptor is ours to close (not the host's 0 to 2)
	bool regular = false; // a regular file: reads fill the whole request
	uint8_t access = open_mode::ReadWrite;
	uint8_t drive = 0;    // for the critical-error handler
	uint16_t handles = 0; // handle-table entries that name this entry
};

constexpr uint8_t NoDrive = 0xFF;
constexpr std::size_t OpenFileEntries = 40; // FILES=40

std::array<Handle, OpenFileEntries> &Table()
{
	static std::array<Handle, OpenFileEntries> table{};
	EnsureMemory(); // the standard handles are set up with the machine
	return table;
}

// The current process's handle table: its count and address from the prefix.
struct HandleTable {
	machine::FarPointer at;
	uint16_t count = 0;

	static HandleTable Current()
	{
		EnsureMemory();
		return Of(CurrentProcess());
	}
	static HandleTable Of(uint16_t prefix)
	{
		return HandleTable{machine::PeekFar(prefix, psp::HandleTablePointer),
		                   machine::PeekWord(prefix, psp::HandleCount)};
	}
	uint8_t Entry(uint16_t handle) const
	{
		return machine::Peek(at.segment, static_cast<uint16_t>(at.offset + handle));
	}
	void SetEntry(uint16_t handle, uint8_t entry) const
	{
		machine::Poke(at.segment, static_cast<uint16_t>(at.offset + handle), entry);
	}
};

// The open-file entry behind a handle of the current process, or none.
Handle *Lookup(uint16_t handle)
{
	const HandleTable t = HandleTable::Current();
	if (handle >= t.count) {
		return nullptr;
	}
	const uint8_t entry = t.Entry(handle);
	if (entry >= OpenFileEntries) {
		return nullptr;
	}
	Handle &h = Table()[entry];
	return h.kind == Handle::Kind::Free ? nullptr : &h;
}

// The open handle, unless it is closed (error 6) or open only with the access that the
// operation cannot use (error 5).
Handle *UsableFor(uint16_t handle, uint8_t refused_access, Error &error)
{
	Handle *h = Lookup(handle);
	if (!h) {
		error = Error::InvalidHandle;
	} else if (h->access == refused_access) {
		error = Error::AccessDenied;
		h = nullptr;
	}
	return h;
}

// The lowest free handle of the current process, -1 when its table is full.
int FreeSlot()
{
	const HandleTable t = HandleTable::Current();
	for (uint16_t i = 0; i < t.count; ++i) {
		if (t.Entry(i) == psp::FreeHandle) {
			return i;
		}
	}
	return -1;
}

// The lowest free open-file entry, -1 when every one is in use.
int FreeEntry()
{
	for (std::size_t i = 0; i < OpenFileEntries; ++i) {
		if (Table()[i].kind == Handle::Kind::Free) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

WriteLimit last_write_limit = WriteLimit::None;

// The limit a host errno of a write or close names; None for any other failure.
WriteLimit LimitOf(int err)
{
	switch (err) {
	case ENOSPC:
		return WriteLimit::DiskFull;
	case EDQUOT:
		return WriteLimit::Quota;
	case EFBIG:
		return WriteLimit::SizeLimit;
	default:
		return WriteLimit::None;
	}
}

// Frees the slot; the host's close result as an errno (0 when it closed cleanly).
int Release(Handle &h)
{
	int err = 0;
	if (h.owned && h.fd >= 0 && ::close(h.fd) != 0 && errno != EINTR) {
		err = errno;
	}
	h = Handle{};
	return err;
}

// A descriptor opened without blocking (a FIFO opened by name would wait for its other
// end) is a file for DOS only when it is a regular one; it goes back to blocking I/O.
bool KeepIfRegular(int fd)
{
	struct stat st {
	};
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		::close(fd);
		return false;
	}
	const int flags = ::fcntl(fd, F_GETFL);
	return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Puts an open-file entry behind a handle of the table.
void Bind(const HandleTable &t, int slot, std::size_t entry)
{
	t.SetEntry(static_cast<uint16_t>(slot), static_cast<uint8_t>(entry));
	++Table()[entry].handles;
}

// Frees a handle of the table.
// One handle fewer names the entry; it closes with its last.
// One handle fewer on an entry; the last one closes it (the close's errno, else 0).
int Drop(uint8_t entry)
{
	if (entry < OpenFileEntries && Table()[entry].kind != Handle::Kind::Free &&
	    --Table()[entry].handles == 0) {
		return Release(Table()[entry]);
	}
	return 0;
}

int Unbind(const HandleTable &t, uint16_t slot)
{
	const uint8_t entry = t.Entry(slot);
	t.SetEntry(slot, psp::FreeHandle);
	return Drop(entry);
}

// Fills a new open-file entry and puts it behind the handle slot.
void Install(int slot, const Handle &file)
{
	const int entry = FreeEntry();
	Table()[static_cast<std::size_t>(entry)] = file;
	Table()[static_cast<std::size_t>(entry)].handles = 0;
	Bind(HandleTable::Current(), slot, static_cast<std::size_t>(entry));
}

// A free handle and a free open-file entry, or error 4.
int SlotForNewFile()
{
	return FreeEntry() < 0 ? -1 : FreeSlot();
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

Outcome Installed(int slot, int fd, uint8_t access, uint8_t drive)
{
	struct stat st {
	};
	const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
	Install(slot, Handle{Handle::Kind::Host, fd, true, regular, access, drive});
	return Outcome::Ok();
}

bool HasWildcard(std::string_view s)
{
	return s.find_first_of("*?") != std::string_view::npos;
}

} // namespace

Result<uint16_t> Open(std::string_view path, uint8_t mode)
{
	Result<uint16_t> r;
	const uint8_t access = mode & 0x07;
	if (access > open_mode::ReadWrite) {
		r.error = Error::InvalidAccessCode;
		return r;
	}
	uint8_t drive = 0;
	bool console = false;
	const int slot = SlotForNewFile();
	if (ArmedFailure(machine::Call::Open, r.error)) {
		return r;
	} else if (const Outcome o = DriveOfPath(path, drive); !o.ok()) {
		r.error = o.error;
	} else if (slot < 0) {
		r.error = Error::TooManyOpenFiles;
	} else if (IsDeviceName(path, console)) {
		r.error = OpenDevice(console, access, slot);
	} else {
		r.error = Guarded([&]() -> Outcome {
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
			const int fd =
			    ::open(res.host.c_str(), HostFlags(access) | O_CLOEXEC | O_NONBLOCK);
			if (fd < 0) {
				return FromErrno(errno, IoKind::Other, res.drive);
			}
			if (!KeepIfRegular(fd)) {
				return Outcome::Fail(Error::AccessDenied);
			}
			return Installed(slot, fd, access, res.drive);
		});
	}
	if (r.ok()) {
		r.value = static_cast<uint16_t>(slot);
	}
	return r;
}

namespace
{

// Create and CreateNew: a new file of that name, or (unless it must be new) an existing
// regular file truncated.
Result<uint16_t> CreateFile(std::string_view path, uint8_t attributes, bool must_be_new)
{
	Result<uint16_t> r;
	uint8_t drive = 0;
	bool console = false;
	const int slot = SlotForNewFile();
	if (ArmedFailure(machine::Call::Create, r.error)) {
		return r;
	} else if (const Outcome o = DriveOfPath(path, drive); !o.ok()) {
		r.error = o.error;
	} else if (slot < 0) {
		r.error = Error::TooManyOpenFiles;
	} else if (IsDeviceName(path, console)) {
		r.error = OpenDevice(console, open_mode::ReadWrite, slot);
	} else {
		r.error = Guarded([&]() -> Outcome {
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
				// DOS sees a link as a plain file: creating one of that name
				// replaces the link and never truncates a file elsewhere through
				// it.
				if (::unlink(res.host.c_str()) != 0) {
					return FromErrno(errno, IoKind::Write, res.drive);
				}
			} else if (res.exists &&
			           (!S_ISREG(res.lst.st_mode) || IsReadOnly(res.lst))) {
				// A directory, a read-only file, a FIFO, socket or device.
				return Outcome::Fail(Error::AccessDenied);
			}
			if (!res.exists && HasWildcard(res.components.back())) {
				return Outcome::Fail(Error::PathNotFound);
			}
			const int exclusive = must_be_new ? O_EXCL : O_TRUNC;
			const int fd = ::open(res.host.c_str(),
			                      O_RDWR | O_CREAT | exclusive | O_NOFOLLOW |
			                          O_CLOEXEC | O_NONBLOCK,
			                      0666);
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
			if (!KeepIfRegular(fd)) {
				return Outcome::Fail(Error::AccessDenied);
			}
			struct stat st = {};
			if ((attributes & attr::ReadOnly) && ::fstat(fd, &st) == 0) {
				::fchmod(fd, st.st_mode & 07777 & static_cast<mode_t>(~0222));
			}
			StoreDosAttrib(res.host, fd, attributes);
			return Installed(slot, fd, open_mode::ReadWrite, res.drive);
		});
	}
	if (r.ok()) {
		r.value = static_cast<uint16_t>(slot);
	}
	return r;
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

WriteLimit LastWriteLimit()
{
	return last_write_limit;
}

Error Close(uint16_t handle)
{
	Handle *h = Lookup(handle);
	if (!h) {
		return Error::InvalidHandle;
	}
	Error armed = Error::None;
	if (ArmedFailure(machine::Call::Close, armed)) {
		Unbind(HandleTable::Current(), handle);
		return armed;
	}
	const uint8_t drive = h->drive;
	// The handle is free even when the close fails.
	const int err = Unbind(HandleTable::Current(), handle);
	if (err == 0) {
		return Error::None;
	}
	// A file system that stores data only at the close (a network share) reports a full
	// disk there: the file is short, as after a short write.
	if (const WriteLimit limit = LimitOf(err); limit != WriteLimit::None) {
		last_write_limit = limit;
		return Error::DiskWrite;
	}
	// The handle is gone: the critical-error handler may answer, but nothing is repeated.
	const Outcome o = FromErrno(err, IoKind::Write, drive);
	Error fails_with = o.error;
	if (o.critical) {
		AskCriticalHandler(o, INT32_MAX, fails_with);
	}
	return fails_with == Error::None ? Error::AccessDenied : fails_with;
}

Result<uint32_t> Read(uint16_t handle, void *buffer, uint32_t count)
{
	Result<uint32_t> r;
	Handle *h = UsableFor(handle, open_mode::Write, r.error);
	if (!h || ArmedFailure(machine::Call::Read, r.error)) {
		return r;
	}
	const int fd = h->kind == Handle::Kind::Console ? 0 : h->fd;
	auto *bytes = static_cast<uint8_t *>(buffer);
	uint32_t total = 0;
	r.error = Guarded([&]() -> Outcome {
		while (total < count) {
			const ssize_t n = ::read(fd, bytes + total, count - total);
			if (n < 0) {
				if (errno == EINTR) {
					continue;
				}
				return FromErrno(errno, IoKind::Read, h->drive);
			}
			if (n == 0) {
				break;
			}
			total += static_cast<uint32_t>(n);
			if (!h->regular) {
				break; // a pipe or terminal gives what it has
			}
		}
		return Outcome::Ok();
	});
	r.value = total;
	return r;
}

Result<uint32_t> Write(uint16_t handle, const void *buffer, uint32_t count)
{
	Result<uint32_t> r;
	Handle *h = UsableFor(handle, open_mode::Read, r.error);
	if (!h || ArmedFailure(machine::Call::Write, r.error)) {
		return r;
	}
	const auto *bytes = static_cast<const uint8_t *>(buffer);
	if (h->kind == Handle::Kind::Console) {
		crt::Write(std::string_view(reinterpret_cast<const char *>(bytes), count));
		r.value = count;
		return r;
	}
	uint32_t total = 0;
	last_write_limit = WriteLimit::None;
	r.error = Guarded([&]() -> Outcome {
		if (count == 0 && h->regular) {
			// A write of no bytes sets the end of the file at the current position.
			const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
			if (pos < 0 || ::ftruncate(h->fd, pos) != 0) {
				return FromErrno(errno, IoKind::Write, h->drive);
			}
			return Outcome::Ok();
		}
		while (total < count) {
			const ssize_t n = ::write(h->fd, bytes + total, count - total);
			if (n < 0) {
				if (errno == EINTR) {
					continue;
				}
				if (const WriteLimit limit = LimitOf(errno);
				    limit != WriteLimit::None) {
					last_write_limit = limit;
					break; // a full disk stores less; the caller sees the count
				}
				return FromErrno(errno, IoKind::Write, h->drive);
			}
			if (n == 0) {
				break;
			}
			total += static_cast<uint32_t>(n);
		}
		return Outcome::Ok();
	});
	r.value = total;
	return r;
}

namespace
{

// One block of a copy through the caller's buffer.
Result<uint32_t> CopyThroughMemory(uint16_t from, uint16_t to, uint32_t count, void *buffer,
                                   uint32_t buffer_size, bool &full)
{
	const auto got = Read(from, buffer, count < buffer_size ? count : buffer_size);
	if (!got.ok() || got.value == 0) {
		return got;
	}
	const auto put = Write(to, buffer, got.value);
	full = put.ok() && put.value < got.value;
	return put;
}

} // namespace

Result<uint32_t> CopyData(uint16_t from, uint16_t to, uint32_t count, void *buffer,
                          uint32_t buffer_size, bool &destination_full)
{
	destination_full = false;
	Result<uint32_t> r;
	Handle *source = UsableFor(from, open_mode::Write, r.error);
	if (!source) {
		return r;
	}
	Handle *dest = UsableFor(to, open_mode::Read, r.error);
	if (!dest) {
		return r;
	}
	if (source->kind != Handle::Kind::Host || dest->kind != Handle::Kind::Host ||
	    !source->regular || !dest->regular) {
		// Devices and the console go through the program's own reads and writes.
		return CopyThroughMemory(from, to, count, buffer, buffer_size, destination_full);
	}
	last_write_limit = WriteLimit::None;
	uint32_t total = 0;
	r.error = Guarded([&]() -> Outcome {
		while (total < count) {
			const ssize_t n = ::copy_file_range(source->fd, nullptr, dest->fd, nullptr,
			                                    count - total, 0);
			if (n < 0) {
				const int err = errno;
				if (err == EINTR) {
					continue;
				}
				if (const WriteLimit limit = LimitOf(err);
				    limit != WriteLimit::None) {
					last_write_limit = limit;
					destination_full = true;
					break;
				}
				if (err == EXDEV || err == EINVAL || err == ENOSYS ||
				    err == EOPNOTSUPP) {
					// A host that cannot copy between these files: one block
					// the plain way.
					bool full = false;
					const auto plain = CopyThroughMemory(
					    from, to, count - total, buffer, buffer_size, full);
					destination_full = full;
					if (!plain.ok()) {
						return Outcome::Fail(plain.error);
					}
					total += plain.value;
					break;
				}
				return FromErrno(err, IoKind::Write, dest->drive);
			}
			if (n == 0) {
				break;
			}
			total += static_cast<uint32_t>(n);
		}
		return Outcome::Ok();
	});
	r.value = total;
	return r;
}

Result<uint32_t> Seek(uint16_t handle, int32_t offset, SeekFrom from)
{
	Result<uint32_t> r;
	Handle *h = Lookup(handle);
	if (!h) {
		r.error = Error::InvalidHandle;
		return r;
	}
	if (ArmedFailure(machine::Call::Seek, r.error)) {
		return r;
	}
	if (h->kind == Handle::Kind::Console) {
		return r;
	}
	const int whence = from == SeekFrom::Start     ? SEEK_SET
	                   : from == SeekFrom::Current ? SEEK_CUR
	                                               : SEEK_END;
	const off_t pos = ::lseek(h->fd, offset, whence);
	if (pos < 0) {
		if (errno != ESPIPE) { // a device has no position: it stays 0
			r.error = errno == EINVAL ? Error::InvalidFunction
			                          : FromErrno(errno, IoKind::Other, h->drive).error;
		}
		return r;
	}
	r.value = pos > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(pos);
	return r;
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

Result<uint16_t> DuplicateHandle(uint16_t handle)
{
	Result<uint16_t> r;
	if (!Lookup(handle)) {
		r.error = Error::InvalidHandle;
		return r;
	}
	const int slot = FreeSlot();
	if (slot < 0) {
		r.error = Error::TooManyOpenFiles;
		return r;
	}
	// The duplicate shares the open-file entry, and so its position.
	const HandleTable t = HandleTable::Current();
	Bind(t, slot, t.Entry(handle));
	r.value = static_cast<uint16_t>(slot);
	return r;
}

Error ForceDuplicateHandle(uint16_t handle, uint16_t target)
{
	const HandleTable t = HandleTable::Current();
	if (!Lookup(handle) || target >= t.count) {
		return Error::InvalidHandle;
	}
	if (handle == target) {
		return Error::None;
	}
	const uint8_t entry = t.Entry(handle);
	if (Lookup(target)) {
		Unbind(t, target);
	}
	Bind(t, target, entry);
	return Error::None;
}

int HostDescriptor(uint16_t handle)
{
	const Handle *h = Lookup(handle);
	if (!h) {
		return -1;
	}
	if (h->kind == Handle::Kind::Console) {
		return h->access == open_mode::Read ? 0 : 2;
	}
	return h->fd;
}

namespace internal
{

void ResetHandles()
{
	for (Handle &h : Table()) {
		Release(h);
	}
	// The standard handles: the host's standard descriptors, and the null device for the
	// auxiliary and printer handles 3 and 4.
	for (int fd = 0; fd < 3; ++fd) {
		Table()[static_cast<std::size_t>(fd)] =
		    Handle{Handle::Kind::Host, fd, false, false, open_mode::ReadWrite, NoDrive, 0};
	}
	for (std::size_t h = 3; h < 5; ++h) {
		const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
		Table()[h] = Handle{Handle::Kind::Host,   fd,      fd >= 0, false,
		                    open_mode::ReadWrite, NoDrive, 0};
	}
	const uint16_t prefix = ProgramPrefix();
	machine::PokeWord(prefix, psp::HandleCount, psp::OwnTableEntries);
	machine::PokeFar(prefix, psp::HandleTablePointer, {prefix, psp::HandleTable});
	const HandleTable t = HandleTable::Of(prefix);
	for (uint16_t h = 0; h < psp::OwnTableEntries; ++h) {
		t.SetEntry(h, psp::FreeHandle);
		if (h < 5) {
			Bind(t, h, h);
		}
	}
}

InheritedHandles InheritHandles(uint16_t child_prefix)
{
	InheritedHandles given{};
	given.fill(psp::FreeHandle);
	const HandleTable parent = HandleTable::Current();
	machine::PokeWord(child_prefix, psp::HandleCount, psp::OwnTableEntries);
	machine::PokeFar(child_prefix, psp::HandleTablePointer, {child_prefix, psp::HandleTable});
	const HandleTable child = HandleTable::Of(child_prefix);
	for (uint16_t h = 0; h < psp::OwnTableEntries; ++h) {
		child.SetEntry(h, psp::FreeHandle);
		if (h < parent.count && Lookup(h)) {
			given[h] = parent.Entry(h);
			Bind(child, h, given[h]);
		}
	}
	return given;
}

void ReleaseInherited(const InheritedHandles &handles)
{
	for (const uint8_t entry : handles) {
		Drop(entry);
	}
}

Result<uint16_t> AdoptDescriptor(int fd, uint8_t access, uint8_t drive)
{
	Result<uint16_t> r;
	const int slot = SlotForNewFile();
	if (slot < 0) {
		r.error = Error::TooManyOpenFiles;
		return r;
	}
	Installed(slot, fd, access, drive);
	r.value = static_cast<uint16_t>(slot);
	return r;
}

bool DriveOfHandle(uint16_t handle, uint8_t &drive, bool &is_device)
{
	const Handle *h = Lookup(handle);
	if (!h) {
		return false;
	}
	is_device = h->kind == Handle::Kind::Console || h->drive == NoDrive;
	drive = h->drive;
	return true;
}

} // namespace internal
} // namespace dos
