// The handle table and the open-file table: each process's handle table in its prefix over
// the layer's open-file table of host descriptors (all close-on-exec), closing and
// duplicating handles, the standard handles and the tables a child inherits.
#include "platform/dos/open_files.h"
#include "platform/host/file_system.h"

#include <cstdint>
#include <sys/stat.h>

namespace dos
{

using namespace internal;

namespace
{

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

// Frees the slot; the host's close result as an errno (0 when it closed cleanly).
int Release(Handle &h)
{
	const int err = h.owned && h.fd >= 0 ? platform::HostClose(h.fd) : 0;
	h = Handle{};
	return err;
}

// Puts an open-file entry behind a handle of the table.
void Bind(const HandleTable &t, int slot, std::size_t entry)
{
	t.SetEntry(static_cast<uint16_t>(slot), static_cast<uint8_t>(entry));
	++Table()[entry].handles;
}

// One handle fewer on an entry; the last one closes it (the close's errno, else 0).
int Drop(uint8_t entry)
{
	if (entry < OpenFileEntries && Table()[entry].kind != Handle::Kind::Free &&
	    --Table()[entry].handles == 0) {
		return Release(Table()[entry]);
	}
	return 0;
}

// Frees a handle of the table; the close's errno when it was the entry's last, else 0.
int Unbind(const HandleTable &t, uint16_t slot)
{
	const uint8_t entry = t.Entry(slot);
	t.SetEntry(slot, psp::FreeHandle);
	return Drop(entry);
}

} // namespace

namespace internal
{

WriteLimit last_write_limit = WriteLimit::None;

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

void Install(int slot, const Handle &file)
{
	const int entry = FreeEntry();
	Table()[static_cast<std::size_t>(entry)] = file;
	Table()[static_cast<std::size_t>(entry)].handles = 0;
	Bind(HandleTable::Current(), slot, static_cast<std::size_t>(entry));
}

int SlotForNewFile()
{
	return FreeEntry() < 0 ? -1 : FreeSlot();
}

Outcome Installed(int slot, int fd, uint8_t access, uint8_t drive, bool regular)
{
	Install(slot, Handle{Handle::Kind::Host, fd, true, regular, access, drive});
	return Outcome::Ok();
}

} // namespace internal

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
		int fd = -1;
		platform::HostOpenNull(platform::HostAccess::ReadWrite, fd);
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
	struct stat st {
	};
	Installed(slot, fd, access, drive, platform::HostFstat(fd, st) == 0 && S_ISREG(st.st_mode));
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
