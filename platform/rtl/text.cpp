// Text files: read through a buffer by the line rules of DOS text (a line ends at a carriage
// return, which takes one line feed after it along; a Ctrl-Z ends the file and is never
// consumed), written line by line through the DOS handle. Runs of whole lines: lines.cpp.
#include "platform/rtl/internal.h"
#include "platform/rtl/rtl.h"

#include <algorithm>
#include <cstring>

namespace rtl
{
namespace
{

using internal::carriage_return;
using internal::ctrl_z;
using internal::line_feed;

using internal::BufferOf;
using internal::ReadableNow;

std::size_t BufferSizeOf(const TextFile &f)
{
	return f.buffer != nullptr ? f.buffer_size : DefaultTextBufferSize;
}

// Notes where the first Ctrl-Z of the buffered characters stands: the file ends there.
void FindCtrlZ(TextFile &f)
{
	const uint8_t *const buf = BufferOf(f);
	const void *z = f.pos < f.end ? std::memchr(buf + f.pos, ctrl_z, f.end - f.pos) : nullptr;
	f.ctrl_z =
	    z != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t *>(z) - buf) : f.end;
}

// Makes a character available; false at the physical end (or a read failure, which is
// left in the slot and ends the file for this read).
bool Fill(TextFile &f)
{
	if (f.pos < f.end) {
		return true;
	}
	if (f.at_physical_end) {
		return false;
	}
	if (f.before_refill != nullptr) {
		f.before_refill();
	}
	f.pos = 0;
	f.end = 0;
	const auto r = dos::Read(f.handle, BufferOf(f), static_cast<uint32_t>(BufferSizeOf(f)));
	if (!r.ok()) {
		SetIoError(r.error);
		return false;
	}
	if (r.value == 0) {
		f.at_physical_end = true;
		return false;
	}
	f.end = r.value;
	FindCtrlZ(f);
	return true;
}

// The error number for using the file for input, 0 when it is open for input.
uint16_t InputError(const TextFile &f)
{
	switch (f.mode) {
	case FileMode::Input:
		return 0;
	case FileMode::Output:
		return dos::ToNumber(dos::Error::FileNotOpenForInput);
	case FileMode::Closed:
		break;
	}
	return dos::ToNumber(dos::Error::FileNotOpen);
}

void CloseIfOpen(TextFile &f)
{
	if (f.mode != FileMode::Closed) {
		SetIoError(dos::Close(f.handle));
		f.mode = FileMode::Closed;
	}
}

void StartBuffer(TextFile &f)
{
	f.pos = 0;
	f.end = 0;
	f.ctrl_z = 0;
	f.at_physical_end = false;
}

// Opens for reading (always read-only access) or creates for writing; a failure is left in
// the slot and the file stays closed. An empty name is refused: it would mean standard
// input or output, which the program never reads or writes as a file.
void OpenText(TextFile &f, FileMode mode)
{
	if (!f.assigned) {
		SetIoError(dos::Error::FileNotAssigned);
		return;
	}
	CloseIfOpen(f);
	StartBuffer(f);
	if (f.name.empty()) {
		SetIoError(dos::Error::FileNotFound);
		return;
	}
	const auto r = mode == FileMode::Input ? dos::Open(f.name.view(), dos::open_mode::Read)
	                                       : dos::Create(f.name.view(), 0);
	if (!r.ok()) {
		SetIoError(r.error);
		return;
	}
	f.handle = r.value;
	f.mode = mode;
}

} // namespace

namespace internal
{

uint8_t *BufferOf(TextFile &f)
{
	return f.buffer != nullptr ? f.buffer : f.own_buffer;
}

bool ReadableNow(const TextFile &f)
{
	if (PendingIoError() != 0) {
		return false;
	}
	if (const uint16_t e = InputError(f); e != 0) {
		SetIoError(e);
		return false;
	}
	return true;
}

} // namespace internal

void Assign(TextFile &f, std::string_view name)
{
	if (f.mode != FileMode::Closed) {
		// A variable bound anew lets go of the file it had open.
		dos::Close(f.handle);
	}
	f.name = name;
	f.handle = 0;
	f.mode = FileMode::Closed;
	f.assigned = true;
	f.line_feed_ends_line = false;
	f.buffer = nullptr;
	f.buffer_size = DefaultTextBufferSize;
	f.before_refill = nullptr;
	StartBuffer(f);
}

void SetTextBuf(TextFile &f, void *buffer, std::size_t size_bytes)
{
	uint8_t *const old_buffer = BufferOf(f);
	if (buffer == nullptr || size_bytes == 0) {
		f.buffer = nullptr;
		f.buffer_size = DefaultTextBufferSize;
	} else {
		f.buffer = static_cast<uint8_t *>(buffer);
		f.buffer_size = size_bytes;
	}
	// Characters already read ahead move along when they fit; otherwise they are dropped,
	// as a buffer exchanged in mid-file drops them.
	const std::size_t unread = f.end - f.pos;
	if (unread > 0 && unread <= BufferSizeOf(f)) {
		std::memmove(BufferOf(f), old_buffer + f.pos, unread);
		f.pos = 0;
		f.end = unread;
	} else {
		f.pos = 0;
		f.end = 0;
	}
	FindCtrlZ(f);
}

void Reset(TextFile &f)
{
	OpenText(f, FileMode::Input);
}

void Rewrite(TextFile &f)
{
	OpenText(f, FileMode::Output);
}

void Close(TextFile &f)
{
	if (f.mode == FileMode::Closed) {
		SetIoError(dos::Error::FileNotOpen);
		return;
	}
	CloseIfOpen(f);
	StartBuffer(f);
}

void ReadLnInto(TextFile &f, uint8_t *chars, std::size_t capacity, std::size_t &length)
{
	length = 0;
	if (!ReadableNow(f)) {
		return;
	}
	uint8_t *const buf = BufferOf(f);
	while (Fill(f)) {
		if (f.pos == f.ctrl_z) {
			return; // a Ctrl-Z ends the file and is never consumed
		}
		// The characters up to the carriage return, or up to the Ctrl-Z or the end of
		// what the buffer holds.
		const std::size_t available = f.ctrl_z - f.pos;
		const void *cr = std::memchr(buf + f.pos, carriage_return, available);
		const std::size_t taken_to_cr =
		    cr != nullptr
		        ? static_cast<std::size_t>(static_cast<const uint8_t *>(cr) - (buf + f.pos))
		        : available;
		const void *lf = f.line_feed_ends_line
		                     ? std::memchr(buf + f.pos, line_feed, taken_to_cr)
		                     : nullptr;
		const std::size_t taken =
		    lf != nullptr
		        ? static_cast<std::size_t>(static_cast<const uint8_t *>(lf) - (buf + f.pos))
		        : taken_to_cr;
		const std::size_t kept = std::min(taken, capacity - length);
		std::memcpy(chars + length, buf + f.pos, kept);
		length += kept;
		f.pos += taken;
		if (lf != nullptr) {
			++f.pos;
			return;
		}
		if (cr != nullptr) {
			++f.pos;
			if (Fill(f) && buf[f.pos] == line_feed) {
				++f.pos;
			}
			return;
		}
	}
}

bool Eof(TextFile &f)
{
	if (!ReadableNow(f) || !Fill(f)) {
		return true;
	}
	return f.pos == f.ctrl_z;
}

void WriteText(TextFile &f, std::string_view text)
{
	if (PendingIoError() != 0) {
		return;
	}
	if (f.mode != FileMode::Output) {
		SetIoError(f.mode == FileMode::Closed ? dos::Error::FileNotOpen
		                                      : dos::Error::FileNotOpenForOutput);
		return;
	}
	if (text.empty()) {
		return;
	}
	const auto r = dos::Write(f.handle, text.data(), static_cast<uint32_t>(text.size()));
	if (!r.ok()) {
		SetIoError(r.error);
	} else if (r.value < text.size()) {
		SetIoError(dos::Error::DiskWrite);
	}
}

} // namespace rtl
