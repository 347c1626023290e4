#include "spawn/swap_stream.h"

#include "platform/dos/dos.h"
#include "platform/dos/memory.h"
#include "platform/host/termination.h"
#include "platform/machine/ems.h"
#include "platform/machine/xms.h"
#include "spawn/reclaim.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Marks a swap file that is not open, so that ReleaseSwapSpace deletes it without closing a handle
// first.
constexpr uint16_t FileClosed = 0xFFFF;

// Where the stream stands on its medium: for expanded memory the mapped logical page and
// the paragraph within it; for extended memory and the file the byte offset.
struct StreamPos {
	uint16_t next_page = 0;
	uint16_t page_para = EmsPageParas; // counted as full: the first transfer maps page 0
	uint32_t offset = 0;
};

enum class Direction : uint8_t { Out, In };

uint8_t *At(uint32_t linear)
{
	return machine::Memory() + linear;
}

uint32_t LinearOf(uint16_t segment, uint16_t offset)
{
	// Widened before the shift so that no bits are lost: 1234h:0590h gives 12340h + 590h = 128D0h.
	return (static_cast<uint32_t>(segment) << 4) + offset;
}

std::string FileNameOf(const SwapState &state)
{
	const auto *chars = reinterpret_cast<const char *>(state.SwapFileName.data());
	// The search for the NUL stops at the array's end, so a name filling all 81 bytes is not read
	// past.
	return std::string(chars, strnlen(chars, state.SwapFileName.size()));
}

// Moves paras paragraphs between linear memory and the expanded-memory stream, through
// physical page 0.
bool EmsTransfer(const SwapState &state, StreamPos &pos, uint32_t linear, uint32_t paras,
                 Direction direction)
{
	while (paras > 0) {
		// A page is mapped when there is something to put in it, not when the last one fills up; a
		// stream of exactly 1024 paragraphs therefore never asks for page 1.
		if (pos.page_para == EmsPageParas) {
			if (ems::MapPage(state.SwapHandle, pos.next_page, 0) != ems::Status::Ok) {
				return false;
			}
			++pos.next_page;
			pos.page_para = 0;
		}
		// Runs may cross pages: 1500 paragraphs from the start take 1024 in page 0 and 476 in page
		// 1, and the next run goes on at paragraph 476 there.
		const uint32_t n = std::min<uint32_t>(paras, EmsPageParas - pos.page_para);
		uint8_t *frame =
		    At(LinearOf(state.EmsFrame, static_cast<uint16_t>(pos.page_para * 16)));
		if (direction == Direction::Out) {
			std::memmove(frame, At(linear), n * 16);
		} else {
			std::memmove(At(linear), frame, n * 16);
		}
		pos.page_para = static_cast<uint16_t>(pos.page_para + n);
		linear += n * 16;
		paras -= n;
	}
	return true;
}

// One move of the whole run between conventional memory and the extended-memory block; the
// move structure lies in the ResidentArea.
bool XmsTransfer(const SwapState &state, uint16_t psp, StreamPos &pos, uint32_t linear,
                 uint32_t paras, Direction direction)
{
	const uint16_t m = resident::XmsMove;
	const auto field = [&](uint16_t f) { return static_cast<uint16_t>(m + f); };
	const machine::FarPointer conventional{static_cast<uint16_t>(linear >> 4),
	                                       static_cast<uint16_t>(linear & 0xF)};
	const uint32_t bytes = paras * 16;
	machine::PokeWord(psp, field(xms::move::LengthBytes), static_cast<uint16_t>(bytes));
	machine::PokeWord(psp, field(xms::move::LengthBytes + 2),
	                  static_cast<uint16_t>(bytes >> 16));
	const bool out = direction == Direction::Out;
	// The conventional side is the source when swapping out and the destination when swapping in;
	// the two halves of the structure have the same shape, so swapping the field offsets is
	// enough.
	const uint16_t source = out ? xms::move::SourceHandle : xms::move::DestinationHandle;
	const uint16_t dest = out ? xms::move::DestinationHandle : xms::move::SourceHandle;
	// Handle 0 tells the XMS driver that the next four bytes are a segment:offset address; with a
	// real handle they are a 32-bit offset into that block.
	machine::PokeWord(psp, field(source), 0);
	machine::PokeFar(psp, field(static_cast<uint16_t>(source + 2)), conventional);
	machine::PokeWord(psp, field(dest), state.SwapHandle);
	machine::PokeWord(psp, field(static_cast<uint16_t>(dest + 2)),
	                  static_cast<uint16_t>(pos.offset));
	machine::PokeWord(psp, field(static_cast<uint16_t>(dest + 4)),
	                  static_cast<uint16_t>(pos.offset >> 16));
	if (!xms::Move(state.XmsEntry, machine::FarPointer{psp, m}).ok()) {
		return false;
	}
	pos.offset += bytes;
	return true;
}

// The file in pieces: the whole remainder when it is 08FFh paragraphs or fewer, else
// 0800h; each piece must be transferred in full.
bool FileTransfer(uint16_t handle, StreamPos &pos, uint32_t linear, uint32_t paras,
                  Direction direction)
{
	while (paras > 0) {
		// For example, 08FFh paragraphs go in one piece of 36848 bytes, while 0900h go as 0800h
		// and then 0100h. Nothing here seeks, so the handle must already stand at the right place
		// in the stream.
		const uint32_t n = paras <= FileLastPieceParas ? paras : FilePieceParas;
		const dos::Result<uint32_t> done = direction == Direction::Out
		                                       ? dos::Write(handle, At(linear), n * 16)
		                                       : dos::Read(handle, At(linear), n * 16);
		// DOS reports a full disk as a short write without an error, so the count has to be
		// compared as well.
		if (!done.ok() || done.value != n * 16) {
			return false;
		}
		pos.offset += n * 16;
		linear += n * 16;
		paras -= n;
	}
	return true;
}

bool Transfer(const SwapState &state, uint16_t psp, uint16_t file, StreamPos &pos, uint32_t linear,
              uint32_t paras, Direction direction)
{
	switch (state.SwapMedium) {
	case MediumEms:
		return EmsTransfer(state, pos, linear, paras, direction);
	case MediumXms:
		return XmsTransfer(state, psp, pos, linear, paras, direction);
	case MediumFile:
		return FileTransfer(file, pos, linear, paras, direction);
	default:
		return false;
	}
}

// The next block of the program behind the cursor that is neither the own nor the kept one;
// 0 when the chain ends first.
uint16_t NextProgramBlock(const SwapState &state, uint16_t psp, uint16_t cursor)
{
	// The cursor's own block is tested first, so a caller going on after a hit must pass the block
	// behind it. Ownership is tested before the end of the chain, so the last block can still be
	// found.
	for (dos::McbView block{cursor};; block = block.Next()) {
		if (IsFurtherBlock(state, psp, block.segment)) {
			return block.segment;
		}
		if (IsLastBlock(block.segment)) {
			return 0;
		}
	}
}

} // namespace

BlockRecord OwnBlockRecord(const SwapState &state)
{
	BlockRecord r;
	r.segment = state.OwnBlock;
	r.size_paras = dos::McbView{state.OwnBlock}.SizeParas();
	r.offset = OwnBlockSaveOffset;
	// A block of 1000 paragraphs saves 912. The size comes from the live control paragraph, so the
	// record must be made while the block has its full size, which must be at least 88.
	r.saved_paras = static_cast<uint16_t>(r.size_paras - ResidentParas);
	r.following = state.ExtraBlockCount;
	return r;
}

// The state is left as it was, handle included, so the caller must not release the same space
// twice.
void ReleaseSwapSpace(const SwapState &state)
{
	switch (state.SwapMedium) {
	case MediumEms:
		ems::DeallocatePages(state.SwapHandle);
		break;
	case MediumXms:
		xms::Free(state.XmsEntry, state.SwapHandle);
		break;
	case MediumFile:
		if (state.SwapHandle != FileClosed) {
			dos::Close(state.SwapHandle);
		}
		dos::Delete(FileNameOf(state));
		platform::KeepOnTermination();
		break;
	default:
		break;
	}
}

// Works one block ahead, because the record of the next block must follow the contents of the
// current one. With two further blocks, following runs 2, 1, 0, and the loop ends after the
// contents of the block with 0.
int16_t SwapOut(SwapState &state, uint16_t psp)
{
	StreamPos pos;
	BlockRecord current = OwnBlockRecord(state);
	uint16_t cursor = state.FirstExtraBlock;
	while (true) {
		BlockRecord next;
		if (current.following > 0) {
			const uint16_t found =
			    cursor == 0 ? 0 : NextProgramBlock(state, psp, cursor);
			if (found == 0) {
				ReleaseSwapSpace(state);
				return CountedBlockMissing;
			}
			next.segment = found;
			next.size_paras = dos::McbView{found}.SizeParas();
			next.offset = 0;
			// One more than the size, because offset 0 takes in the control paragraph: a block of
			// 20h paragraphs saves 21h.
			next.saved_paras = static_cast<uint16_t>(next.size_paras + 1);
			next.following = static_cast<uint16_t>(current.following - 1);
			cursor = dos::McbView{found}.Next().segment;
		}
		bool ok = Transfer(state, psp, state.SwapHandle, pos,
		                   LinearOf(current.segment, current.offset), current.saved_paras,
		                   Direction::Out);
		if (ok && current.following > 0) {
			// The record goes through the ResidentArea's record field, which extended
			// memory can move from.
			StoreBlockRecord(next, psp, resident::Record);
			ok = Transfer(state, psp, state.SwapHandle, pos,
			              LinearOf(psp, resident::Record), 1, Direction::Out);
		}
		if (!ok) {
			// A failed mapping or move gives the handle back, a failed write the file.
			ReleaseSwapSpace(state);
			return SwapWriteFailed;
		}
		if (current.following == 0) {
			return 0;
		}
		current = next;
	}
}

// The record field must hold the own block's record on entry, as that one is not in the stream;
// SwapOut uses the same field for the records of further blocks.
bool SwapIn(uint16_t psp)
{
	SwapState state = LoadSwapState(psp, resident::State);
	uint16_t file = FileClosed;
	if (state.SwapMedium == MediumFile) {
		const dos::Result<uint16_t> opened =
		    dos::Open(FileNameOf(state), dos::open_mode::Read);
		if (!opened.ok()) {
			ReleaseSwapSpace(state);
			return false;
		}
		file = opened.value;
		// From here on a release closes this handle before deleting the file.
		state.SwapHandle = file;
	}
	StreamPos pos;
	while (true) {
		// This copy is needed because the next record is read over the same field, while
		// current.following still decides below whether to go on.
		const BlockRecord current = LoadBlockRecord(psp, resident::Record);
		bool ok = Transfer(state, psp, file, pos, LinearOf(current.segment, current.offset),
		                   current.saved_paras, Direction::In);
		if (ok && current.following > 0) {
			// The order matters: the record must have arrived before ReclaimBlock runs, and the
			// block must be re-established before the next pass reads its contents into it.
			ok = Transfer(state, psp, file, pos, LinearOf(psp, resident::Record), 1,
			              Direction::In) &&
			     ReclaimBlock(psp);
		}
		if (!ok) {
			ReleaseSwapSpace(state);
			return false;
		}
		if (current.following == 0) {
			break;
		}
	}
	if (state.SwapMedium == MediumFile) {
		dos::Close(file);
		// Keeps the release below from closing the handle a second time.
		state.SwapHandle = FileClosed;
	}
	ReleaseSwapSpace(state);
	return true;
}
