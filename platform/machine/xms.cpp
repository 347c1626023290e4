// The emulated extended-memory driver: blocks of kilobytes kept apart from conventional
// memory, and moves between them and conventional memory described by the move structure
// in emulated memory.
#include "platform/machine/xms.h"

#include "platform/machine/internal.h"

#include <cstring>
#include <map>
#include <vector>

namespace xms
{
namespace
{

using machine::Call;

// The driver's entry point: a far address in DOS's data, as HIMEM.SYS has one.
constexpr FarPointer Entry{0x0210, 0x0020};
constexpr uint16_t MaxHandles = 32;
constexpr uint32_t ConventionalBytes = machine::MemorySize;

std::map<uint16_t, std::vector<uint8_t>> blocks; // handle -> its bytes

const machine::XmsSettings &Config()
{
	return machine::Settings().xms;
}

Answer Failure(Error e)
{
	return Answer{0, 0, e};
}

// The answer of a call before it does anything: at another address nothing answers as the
// driver; without a driver nothing does; and a failure may be armed.
bool Refused(FarPointer entry, Call call, Answer &answer)
{
	if (!Config().present || !(entry == Entry)) {
		answer = Failure(Error::NotImplemented);
		return true;
	}
	uint16_t code = 0;
	if (machine::internal::TakeFailure(call, code)) {
		answer = Failure(static_cast<Error>(code));
		return true;
	}
	return false;
}

uint32_t AllocatedKb()
{
	std::size_t bytes = 0;
	for (const auto &[handle, block] : blocks) {
		bytes += block.size();
	}
	return static_cast<uint32_t>(bytes / 1024);
}

uint32_t Dword(FarPointer p, uint16_t offset)
{
	return machine::PeekWord(p.segment, offset) |
	       static_cast<uint32_t>(
	           machine::PeekWord(p.segment, static_cast<uint16_t>(offset + 2)))
	           << 16;
}

// One end of a move: the bytes it names, or an error when they are not all there.
uint8_t *Place(uint16_t handle, uint32_t offset, uint32_t length, Error bad_handle,
               Error bad_offset, Error &error)
{
	if (handle == 0) {
		// Conventional memory, the offset read as offset:segment.
		const uint32_t linear = ((offset >> 16) << 4) + (offset & 0xFFFF);
		if (linear > ConventionalBytes || length > ConventionalBytes - linear) {
			error = bad_offset;
			return nullptr;
		}
		return machine::Memory() + linear;
	}
	const auto it = blocks.find(handle);
	if (it == blocks.end()) {
		error = bad_handle;
		return nullptr;
	}
	if (offset > it->second.size() || length > it->second.size() - offset) {
		error = bad_offset;
		return nullptr;
	}
	return it->second.data() + offset;
}

} // namespace

uint8_t InstallationCheck()
{
	return Config().present ? 0x80 : 0x00;
}

FarPointer DriverEntry()
{
	return Config().present ? Entry : FarPointer{};
}

Answer GetVersion(FarPointer entry)
{
	if (!Config().present || !(entry == Entry)) {
		return Failure(Error::NotImplemented);
	}
	return Answer{Config().version_bcd, 0, Error::None};
}

Answer AllocateKb(FarPointer entry, uint16_t kb)
{
	Answer a;
	if (Refused(entry, Call::XmsAllocate, a)) {
		return a;
	}
	const uint32_t used = AllocatedKb();
	if (kb > (Config().total_kb > used ? Config().total_kb - used : 0)) {
		return Failure(Error::OutOfMemory);
	}
	for (uint16_t handle = 1; handle <= MaxHandles; ++handle) {
		if (!blocks.contains(handle)) {
			blocks[handle].assign(static_cast<std::size_t>(kb) * 1024, 0);
			return Answer{1, handle, Error::None};
		}
	}
	return Failure(Error::OutOfHandles);
}

Answer Free(FarPointer entry, uint16_t handle)
{
	Answer a;
	if (Refused(entry, Call::XmsFree, a)) {
		return a;
	}
	if (blocks.erase(handle) == 0) {
		return Failure(Error::InvalidHandle);
	}
	return Answer{1, 0, Error::None};
}

Answer Move(FarPointer entry, FarPointer move_structure)
{
	Answer a;
	if (Refused(entry, Call::XmsMove, a)) {
		return a;
	}
	const FarPointer m = move_structure;
	const auto at = [&](uint16_t field) { return static_cast<uint16_t>(m.offset + field); };
	const uint32_t length = Dword(m, at(move::LengthBytes));
	if (length % 2 != 0) {
		return Failure(Error::InvalidLength);
	}
	Error error = Error::None;
	const uint8_t *source = Place(
	    machine::PeekWord(m.segment, at(move::SourceHandle)), Dword(m, at(move::SourceOffset)),
	    length, Error::InvalidSourceHandle, Error::InvalidSourceOffset, error);
	if (!source) {
		return Failure(error);
	}
	uint8_t *destination =
	    Place(machine::PeekWord(m.segment, at(move::DestinationHandle)),
	          Dword(m, at(move::DestinationOffset)), length, Error::InvalidDestinationHandle,
	          Error::InvalidDestinationOffset, error);
	if (!destination) {
		return Failure(error);
	}
	std::memmove(destination, source, length);
	return Answer{1, 0, Error::None};
}

uint16_t OpenHandles()
{
	return static_cast<uint16_t>(blocks.size());
}

void Reset()
{
	blocks.clear();
}

} // namespace xms
