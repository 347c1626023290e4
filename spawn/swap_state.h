// The swap medium prepared for a child run, the record that describes a memory block in
// the swap stream, the method flags, and the layout of the resident area (the first 88
// paragraphs of the program) while a child runs.
#pragma once

#include "platform/machine/machine.h"

#include <array>
#include <cstdint>

// Method flags of a run request.
constexpr uint16_t SwapToEms = 0x0001;
constexpr uint16_t SwapToXms = 0x0002;
constexpr uint16_t SwapToFile = 0x0004;
constexpr uint16_t XmsBeforeEms = 0x0010;
constexpr uint16_t HiddenSwapFile = 0x0040;
constexpr uint16_t DosUniqueName = 0x0080;
constexpr uint16_t SkipPreallocation = 0x0100;
constexpr uint16_t NoPreallocOnNetwork = 0x0200;
constexpr uint16_t KeepEnvironmentBlock = 0x4000;

// SwapMedium values.
constexpr uint8_t MediumNone = 0; // nothing swapped
constexpr uint8_t MediumEms = 1;
constexpr uint8_t MediumXms = 2;
constexpr uint8_t MediumFile = 4;
constexpr uint8_t MediumLayoutError = 254;
constexpr uint8_t MediumUnavailable = 255; // no medium, or exec-and-exit

constexpr uint16_t ResidentParas = 88;          // ResidentArea: 1408 bytes from the prefix on
constexpr uint16_t OwnBlockSaveOffset = 0x0590; // control paragraph + ResidentArea
constexpr uint16_t SwapFileNameSize = 81;       // NUL-terminated
constexpr uint16_t EmsPageParas = 1024;         // 16 KB
constexpr uint16_t FilePieceParas = 0x0800;     // 32 KB
constexpr uint16_t FileLastPieceParas = 0x08FF; // a remainder up to this goes in one piece

struct SwapState {
	machine::FarPointer XmsEntry;
	uint16_t FirstExtraBlock = 0;
	uint16_t OwnBlock = 0;
	uint16_t EnvironmentBlock = 0;
	uint16_t KeptBlock = 0;
	uint16_t EmsFrame = 0;
	uint16_t SwapHandle = 0;
	uint16_t ExtraBlockCount = 0;
	uint8_t SwapMedium = 0;
	std::array<uint8_t, SwapFileNameSize> SwapFileName{};
};

// The prepared medium, kept between runs (XmsEntry stays valid once found).
extern SwapState SwapInfo;

// True for a further block of the program: one it owns that is neither its own block nor
// the kept one. Such blocks are swapped out and given back while a child runs.
bool IsFurtherBlock(const SwapState &state, uint16_t psp, uint16_t mcb_segment);
// True when a walk over the memory chain ends after this block: its type is not "M", or
// the next block would not lie above it.
bool IsLastBlock(uint16_t mcb_segment);

// SwapState in memory: 100 bytes at these offsets.
namespace swap_state
{
constexpr uint16_t XmsEntry = 0;         // far address, offset first
constexpr uint16_t FirstExtraBlock = 4;  // 16 bits
constexpr uint16_t OwnBlock = 6;         // 16 bits
constexpr uint16_t EnvironmentBlock = 8; // 16 bits
constexpr uint16_t KeptBlock = 10;       // 16 bits
constexpr uint16_t EmsFrame = 12;        // 16 bits
constexpr uint16_t SwapHandle = 14;      // 16 bits
constexpr uint16_t ExtraBlockCount = 16; // 16 bits
constexpr uint16_t SwapMedium = 18;      // 8 bits
constexpr uint16_t SwapFileName = 19;    // 81 bytes
constexpr uint16_t Length = 100;
} // namespace swap_state

void StoreSwapState(const SwapState &state, uint16_t segment, uint16_t offset);
SwapState LoadSwapState(uint16_t segment, uint16_t offset);

// BlockRecord: 16 bytes, in front of every further block in the swap stream.
struct BlockRecord {
	uint16_t segment = 0;     // the block's control paragraph
	uint16_t size_paras = 0;  // as the control block gives it
	uint16_t offset = 0;      // first byte saved, from the control paragraph
	uint16_t saved_paras = 0; // paragraphs saved
	uint16_t following = 0;   // blocks behind this one in the stream
};

namespace block_record
{
constexpr uint16_t Segment = 0;   // 16 bits
constexpr uint16_t Size = 2;      // 16 bits
constexpr uint16_t Offset = 4;    // 16 bits
constexpr uint16_t Saved = 6;     // 16 bits
constexpr uint16_t Following = 8; // 16 bits
constexpr uint16_t Length = 16;   // 6 zero bytes at 10
} // namespace block_record

std::array<uint8_t, block_record::Length> EncodeBlockRecord(const BlockRecord &record);
BlockRecord DecodeBlockRecord(const uint8_t *bytes);
void StoreBlockRecord(const BlockRecord &record, uint16_t segment, uint16_t offset);
BlockRecord LoadBlockRecord(uint16_t segment, uint16_t offset);

// ResidentArea, from the program segment prefix; the first 5Ch bytes are DOS's.
namespace resident
{
constexpr uint16_t StackSegment = 0x5C;    // 16 bits: the program's stack while resident
constexpr uint16_t StackPointer = 0x5E;    // 16 bits
constexpr uint16_t Fcb1 = 0x60;            // 16 bytes
constexpr uint16_t Fcb2 = 0x70;            // 16 bytes
constexpr uint16_t OwnTail = 0x80;         // 2 bytes: length 0, CR
constexpr uint16_t ExecBlock = 0x82;       // 14 bytes
constexpr uint16_t ReturnSp = 0x90;        // 16 bits
constexpr uint16_t DivideVector = 0x92;    // 4 bytes
constexpr uint16_t SavedTable = 0x96;      // 20 bytes
constexpr uint16_t SavedCount = 0xAA;      // 16 bits
constexpr uint16_t SavedAddress = 0xAC;    // 4 bytes, offset first
constexpr uint16_t Entries5To10 = 0xB0;    // 6 bytes
constexpr uint16_t Duplicates = 0xB6;      // 3 words, FFFFh: not redirected
constexpr uint16_t ProgramPath = 0xBC;     // 82 bytes, NUL-terminated
constexpr uint16_t CommandTail = 0x10E;    // 257 bytes: length, characters, CR
constexpr uint16_t Stack = 0x20F;          // 128 bytes
constexpr uint16_t State = 0x28F;          // 100 bytes: SwapState
constexpr uint16_t Record = 0x2F3;         // 16 bytes: the current BlockRecord
constexpr uint16_t XmsMove = 0x303;        // 16 bytes: Extended Memory Move Structure
constexpr uint16_t ExecAnswer = 0x313;     // 16 bits
constexpr uint16_t ExecFlags = 0x315;      // 16 bits, bit 0: the exec failed
constexpr uint16_t ReclaimAddress = 0x317; // 16 bits
constexpr uint16_t Stub = 0x31A;           // 438 bytes of ResidentStub
constexpr uint16_t SwapIn = 0x4D0;         // 168 bytes: the medium's swap-in routine
constexpr uint16_t OwnSize = 0x578;        // 16 bits: the own block's size during the run
constexpr uint16_t End = 0x580;            // 1408 bytes = 88 paragraphs
constexpr uint16_t StubBytes = 438;
constexpr uint16_t SwapInBytes = 168;
constexpr uint16_t SaveFrom = 0x5C; // PrefixSaveArea covers from here to the end
} // namespace resident

static_assert(resident::End == ResidentParas * 16);
static_assert(resident::Stub + resident::StubBytes == resident::SwapIn);
static_assert(resident::SwapIn + resident::SwapInBytes + 8 == resident::End);
static_assert(resident::OwnSize == resident::SwapIn + resident::SwapInBytes);
