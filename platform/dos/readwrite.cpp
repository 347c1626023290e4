// Reading, writing, seeking and copying through handles: whole reads from regular files,
// short writes on a full disk with the reason kept, copies the host makes between files.
#include "platform/dos/open_files.h"
#include "platform/host/file_system.h"

#include <cerrno>
#include <cstdint>

namespace dos
{

using namespace internal;

namespace
{

void (*console_writer)(std::string_view bytes) = nullptr;

// The loop of Write and CopyData: put(remaining, err) stores up to that many bytes as the
// host's write does (the count, or -1 with err) until count are stored (total counts them)
// or it stores none. An interrupted call is repeated; a full disk, a quota or the file size
// limit ends it short with full set and the limit kept for LastWriteLimit. Any other
// failure ends it with its error number; 0 otherwise.
template <typename Put> int PutAll(uint32_t count, uint32_t &total, bool &full, Put &&put)
{
	while (total < count) {
		int err = 0;
		const long n = put(count - total, err);
		if (n < 0) {
			if (err == EINTR) {
				continue;
			}
			if (const WriteLimit limit = LimitOf(err); limit != WriteLimit::None) {
				last_write_limit = limit;
				full = true;
				return 0;
			}
			return err;
		}
		if (n == 0) {
			break;
		}
		total += static_cast<uint32_t>(n);
	}
	return 0;
}

} // namespace

WriteLimit LastWriteLimit()
{
	return last_write_limit;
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
			int err = 0;
			const long n = platform::HostRead(fd, bytes + total, count - total, err);
			if (n < 0) {
				return FromErrno(err, IoKind::Read, h->drive);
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

void SetConsoleWriter(void (*write)(std::string_view bytes))
{
	console_writer = write;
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
		if (console_writer) {
			console_writer(std::string_view(reinterpret_cast<const char *>(bytes), count));
		}
		r.value = count;
		return r;
	}
	uint32_t total = 0;
	last_write_limit = WriteLimit::None;
	r.error = Guarded([&]() -> Outcome {
		if (count == 0 && h->regular) {
			// A write of no bytes sets the end of the file at the current position.
			if (const int err = platform::HostTruncateHere(h->fd); err != 0) {
				return FromErrno(err, IoKind::Write, h->drive);
			}
			return Outcome::Ok();
		}
		// A full disk stores less; the caller sees the count.
		bool full = false;
		const int err = PutAll(count, total, full, [&](uint32_t remaining, int &failed) {
			return platform::HostWrite(h->fd, bytes + total, remaining, failed);
		});
		return err == 0 ? Outcome::Ok() : FromErrno(err, IoKind::Write, h->drive);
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
		const int err =
		    PutAll(count, total, destination_full, [&](uint32_t remaining, int &failed) {
			    return platform::HostCopyRange(source->fd, dest->fd, remaining, failed);
		    });
		if (platform::CopyUnsupported(err)) {
			// A host that cannot copy between these files: one block the plain way.
			bool full = false;
			const auto plain =
			    CopyThroughMemory(from, to, count - total, buffer, buffer_size, full);
			destination_full = full;
			if (!plain.ok()) {
				return Outcome::Fail(plain.error);
			}
			total += plain.value;
			return Outcome::Ok();
		}
		return err == 0 ? Outcome::Ok() : FromErrno(err, IoKind::Write, dest->drive);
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
	const platform::HostSeekFrom whence = from == SeekFrom::Start ? platform::HostSeekFrom::Start
	                                      : from == SeekFrom::Current
	                                          ? platform::HostSeekFrom::Current
	                                          : platform::HostSeekFrom::End;
	int err = 0;
	const long long pos = platform::HostSeek(h->fd, offset, whence, err);
	if (pos < 0) {
		if (err != ESPIPE) { // a device has no position: it stays 0
			r.error = err == EINVAL ? Error::InvalidFunction
			                        : FromErrno(err, IoKind::Other, h->drive).error;
		}
		return r;
	}
	r.value = pos > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(pos);
	return r;
}

} // namespace dos
