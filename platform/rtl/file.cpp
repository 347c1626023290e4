// Byte and record files over DOS handles. These run whatever the pending error says; a
// failure replaces the pending number, a success leaves it as it is.
#include "platform/rtl/rtl.h"

namespace rtl
{

// Lets a program read and write a file as fixed-size records, turning record numbers and counts
// into byte amounts for the DOS calls. Assign comes first, then Reset or Rewrite, which set the
// record size and the handle the transfers use. A routine that fails returns early and leaves its
// error in the pending slot, so the caller learns of it there.
uint8_t FileOpenMode = 2;

namespace
{

bool IsOpen(const File &f)
{
	if (f.mode == FileMode::Closed) {
		SetIoError(dos::Error::FileNotOpen);
		return false;
	}
	return true;
}

void CloseIfOpen(File &f)
{
	if (f.mode != FileMode::Closed) {
		// The file counts as closed even when DOS reports an error, so the same handle is not
		// closed twice.
		SetIoError(dos::Close(f.handle));
		f.mode = FileMode::Closed;
	}
}

// Opens or creates; a failure is left in the slot and the file stays closed.
void OpenWith(File &f, uint32_t record_size, bool create)
{
	if (!f.assigned) {
		SetIoError(dos::Error::FileNotAssigned);
		return;
	}
	CloseIfOpen(f);
	// At least 1, because the record counts below divide by it.
	f.record_size = record_size == 0 ? 1 : record_size;
	if (f.name.empty()) {
		SetIoError(dos::Error::FileNotFound);
		return;
	}
	const auto r =
	    create ? dos::Create(f.name.view(), 0) : dos::Open(f.name.view(), FileOpenMode);
	if (!r.ok()) {
		SetIoError(r.error);
		return;
	}
	f.handle = r.value;
	// The transfers below test only for Closed, so BlockWrite also accepts a file opened by Reset.
	f.mode = create ? FileMode::Output : FileMode::Input;
}

// The byte position, or nothing (with the error in the slot).
bool Position(File &f, dos::SeekFrom from, uint32_t &position)
{
	const auto r = dos::Seek(f.handle, 0, from);
	if (!r.ok()) {
		SetIoError(r.error);
		return false;
	}
	position = r.value;
	return true;
}

// The current byte position and the size in bytes; the position stays where it was.
bool Extent(File &f, uint32_t &here, uint32_t &size)
{
	if (!Position(f, dos::SeekFrom::Current, here) || !Position(f, dos::SeekFrom::End, size)) {
		return false;
	}
	// Finding the size moved the position to the end; without this seek a read after Eof or
	// FileSize would find nothing.
	const auto back = dos::Seek(f.handle, static_cast<int32_t>(here), dos::SeekFrom::Start);
	if (!back.ok()) {
		SetIoError(back.error);
		return false;
	}
	return true;
}

} // namespace

void Assign(File &f, std::string_view name)
{
	if (f.mode != FileMode::Closed) {
		// The result is dropped, so Assign leaves the pending error alone.
		dos::Close(f.handle);
	}
	f.name = name;
	f.handle = 0;
	f.mode = FileMode::Closed;
	f.assigned = true;
}

void Reset(File &f, uint32_t record_size)
{
	OpenWith(f, record_size, false);
}

void Rewrite(File &f, uint32_t record_size)
{
	OpenWith(f, record_size, true);
}

void Close(File &f)
{
	if (IsOpen(f)) {
		CloseIfOpen(f);
	}
}

void BlockRead(File &f, void *buffer, uint32_t count, uint32_t *result)
{
	if (result != nullptr) {
		*result = 0;
	}
	if (!IsOpen(f)) {
		return;
	}
	// Multiplied in 64 bits: 70000 records of 65536 bytes make 4587520000, which would wrap in 32
	// bits and pass the check.
	const uint64_t wanted = static_cast<uint64_t>(count) * f.record_size;
	if (wanted > UINT32_MAX) {
		SetIoError(dos::Error::DiskRead);
		return;
	}
	auto *bytes = static_cast<uint8_t *>(buffer);
	uint32_t done = 0;
	bool failed = false;
	// A short read is continued; only an error or a read of zero bytes ends the loop early.
	while (done < wanted) {
		const auto r =
		    dos::Read(f.handle, bytes + done, static_cast<uint32_t>(wanted) - done);
		if (!r.ok()) {
			SetIoError(r.error);
			failed = true;
			break;
		}
		if (r.value == 0) {
			break;
		}
		done += r.value;
	}
	// With result, a shortfall is no error and only whole records count: 1000 bytes in records of
	// 128 give 7. Without it, a shortfall sets DiskRead, unless DOS already gave its own error.
	if (result != nullptr) {
		*result = done / f.record_size;
	} else if (done < wanted && !failed) {
		SetIoError(dos::Error::DiskRead);
	}
}

void BlockWrite(File &f, const void *buffer, uint32_t count, uint32_t *result)
{
	if (result != nullptr) {
		*result = 0;
	}
	if (!IsOpen(f)) {
		return;
	}
	const uint64_t wanted = static_cast<uint64_t>(count) * f.record_size;
	if (wanted > UINT32_MAX) {
		SetIoError(dos::Error::DiskWrite);
		return;
	}
	if (wanted == 0) {
		return; // a DOS write of no bytes would cut the file at the position
	}
	const auto r = dos::Write(f.handle, buffer, static_cast<uint32_t>(wanted));
	if (!r.ok()) {
		SetIoError(r.error);
		return;
	}
	if (result != nullptr) {
		*result = r.value / f.record_size;
	} else if (r.value < wanted) {
		SetIoError(dos::Error::DiskWrite);
	}
}

void BlockCopy(File &from, File &to, uint32_t count, void *buffer, uint32_t buffer_size,
               uint32_t &stored, bool &destination_full)
{
	stored = 0;
	destination_full = false;
	if (!IsOpen(from) || !IsOpen(to)) {
		return;
	}
	// Here count and stored are passed through unscaled by either file's record size.
	const auto r =
	    dos::CopyData(from.handle, to.handle, count, buffer, buffer_size, destination_full);
	if (!r.ok()) {
		SetIoError(r.error);
		return;
	}
	stored = r.value;
}

void Seek(File &f, uint32_t record)
{
	if (!IsOpen(f)) {
		return;
	}
	const uint64_t offset = static_cast<uint64_t>(record) * f.record_size;
	// dos::Seek takes a signed 32-bit offset: with records of 128, record 16777215 is the last
	// that fits.
	if (offset > INT32_MAX) {
		SetIoError(dos::Error::DiskRead);
		return;
	}
	const auto r = dos::Seek(f.handle, static_cast<int32_t>(offset), dos::SeekFrom::Start);
	if (!r.ok()) {
		SetIoError(r.error);
	}
}

uint32_t FileSize(File &f)
{
	uint32_t here = 0;
	uint32_t size = 0;
	if (!IsOpen(f) || !Extent(f, here, size)) {
		return 0;
	}
	// An incomplete last record is not counted.
	return size / f.record_size;
}

uint32_t FilePos(File &f)
{
	if (!IsOpen(f)) {
		return 0;
	}
	uint32_t here = 0;
	if (!Position(f, dos::SeekFrom::Current, here)) {
		return 0;
	}
	return here / f.record_size;
}

bool Eof(File &f)
{
	uint32_t here = 0;
	uint32_t size = 0;
	if (!IsOpen(f) || !Extent(f, here, size)) {
		// An error also answers true, so a loop that reads until Eof ends.
		return true;
	}
	return here >= size;
}

void Erase(File &f)
{
	if (!f.assigned) {
		SetIoError(dos::Error::FileNotAssigned);
		return;
	}
	// Works by name alone; an open file keeps its handle and mode.
	SetIoError(dos::Delete(f.name.view()));
}

} // namespace rtl
