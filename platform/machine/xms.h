// The emulated extended-memory driver: found through the multiplex interrupt (2Fh 4300h
// answers 80h when present, 4310h gives the driver's entry point), called at that entry
// with a function number. Blocks of extended memory are allocated in kilobytes and moved
// to and from with the Extended Memory Move Structure in emulated memory, where handle 0
// means conventional memory addressed as segment:offset. Presence, version and size are
// settings (settings.h). A call at an address that is not the driver's entry point
// answers AX = 0 with error 80h (not implemented).
#pragma once

#include "platform/machine/machine.h"

#include <cstdint>

namespace xms
{

using machine::FarPointer;

// The error codes (BL) of the driver.
enum class Error : uint8_t {
	None = 0x00,
	NotImplemented = 0x80,
	VdiskDetected = 0x81,
	A20Error = 0x82,
	OutOfMemory = 0xA0,
	OutOfHandles = 0xA1,
	InvalidHandle = 0xA2,
	InvalidSourceHandle = 0xA3,
	InvalidSourceOffset = 0xA4,
	InvalidDestinationHandle = 0xA5,
	InvalidDestinationOffset = 0xA6,
	InvalidLength = 0xA7,
	InvalidOverlap = 0xA8,
	ParityError = 0xA9,
	BlockNotLocked = 0xAA,
	BlockLocked = 0xAB,
};

// The Extended Memory Move Structure, at these offsets:
namespace move
{
constexpr uint16_t LengthBytes = 0;        // 32 bits, even
constexpr uint16_t SourceHandle = 4;       // 16 bits, 0: conventional memory
constexpr uint16_t SourceOffset = 6;       // 32 bits: offset in the block, or offset:segment
constexpr uint16_t DestinationHandle = 10; // 16 bits
constexpr uint16_t DestinationOffset = 12; // 32 bits
constexpr uint16_t Length = 16;
} // namespace move

// Interrupt 2Fh, AX = 4300h: AL = 80h when a driver is installed.
uint8_t InstallationCheck();
// Interrupt 2Fh, AX = 4310h: the driver's entry point (ES:BX). Without a driver the
// registers come back unchanged: 0000:0000.
FarPointer DriverEntry();

// A driver function's answer: AX 1 for success, 0 for failure with the error in BL;
// DX the handle of an allocation.
struct Answer {
	uint16_t ax = 0;
	uint16_t dx = 0;
	Error bl = Error::None;
	bool ok() const { return ax != 0; }
};
// 00h: AX the version in BCD (0300h = 3.00).
Answer GetVersion(FarPointer entry);
// 09h: allocates a block of kb kilobytes; DX its handle.
Answer AllocateKb(FarPointer entry, uint16_t kb);
// 0Ah: frees the block.
Answer Free(FarPointer entry, uint16_t handle);
// 0Bh: moves with the move structure at DS:SI (segment:offset of the emulated memory).
Answer Move(FarPointer entry, FarPointer move_structure);

// For tests: the number of allocated blocks.
uint16_t OpenHandles();
// Forgets every block (part of the machine's layout).
void Reset();

} // namespace xms
