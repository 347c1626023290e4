#include "spawn/swap_state.h"

#include "platform/dos/memory.h"
#include "platform/machine/machine.h"

SwapState SwapInfo;

bool IsFurtherBlock(const SwapState &state, uint16_t psp, uint16_t mcb_segment)
{
	return mcb_segment != state.OwnBlock && mcb_segment != state.KeptBlock &&
	       dos::McbView{mcb_segment}.Owner() == psp;
}

bool IsLastBlock(uint16_t mcb_segment)
{
	const dos::McbView block{mcb_segment};
	// The next block must lie strictly higher, so a damaged chain that points back or to itself
	// ends the walk instead of looping for ever.
	return block.Type() != dos::mcb::Middle || block.Next().segment <= block.segment;
}

void StoreSwapState(const SwapState &state, uint16_t segment, uint16_t offset)
{
	// The sum is cut to 16 bits, so an address wraps within the segment as a real-mode offset
	// does.
	const auto at = [&](uint16_t field) { return static_cast<uint16_t>(offset + field); };
	machine::PokeFar(segment, at(swap_state::XmsEntry), state.XmsEntry);
	machine::PokeWord(segment, at(swap_state::FirstExtraBlock), state.FirstExtraBlock);
	machine::PokeWord(segment, at(swap_state::OwnBlock), state.OwnBlock);
	machine::PokeWord(segment, at(swap_state::EnvironmentBlock), state.EnvironmentBlock);
	machine::PokeWord(segment, at(swap_state::KeptBlock), state.KeptBlock);
	machine::PokeWord(segment, at(swap_state::EmsFrame), state.EmsFrame);
	machine::PokeWord(segment, at(swap_state::SwapHandle), state.SwapHandle);
	machine::PokeWord(segment, at(swap_state::ExtraBlockCount), state.ExtraBlockCount);
	machine::Poke(segment, at(swap_state::SwapMedium), state.SwapMedium);
	// All 81 bytes go over, the ones behind the NUL too; starting at 19 they fill the 100-byte
	// layout exactly.
	for (uint16_t i = 0; i < SwapFileNameSize; ++i) {
		machine::Poke(segment, static_cast<uint16_t>(at(swap_state::SwapFileName) + i),
		              state.SwapFileName[i]);
	}
}

SwapState LoadSwapState(uint16_t segment, uint16_t offset)
{
	const auto at = [&](uint16_t field) { return static_cast<uint16_t>(offset + field); };
	SwapState s;
	s.XmsEntry = machine::PeekFar(segment, at(swap_state::XmsEntry));
	s.FirstExtraBlock = machine::PeekWord(segment, at(swap_state::FirstExtraBlock));
	s.OwnBlock = machine::PeekWord(segment, at(swap_state::OwnBlock));
	s.EnvironmentBlock = machine::PeekWord(segment, at(swap_state::EnvironmentBlock));
	s.KeptBlock = machine::PeekWord(segment, at(swap_state::KeptBlock));
	s.EmsFrame = machine::PeekWord(segment, at(swap_state::EmsFrame));
	s.SwapHandle = machine::PeekWord(segment, at(swap_state::SwapHandle));
	s.ExtraBlockCount = machine::PeekWord(segment, at(swap_state::ExtraBlockCount));
	s.SwapMedium = machine::Peek(segment, at(swap_state::SwapMedium));
	for (uint16_t i = 0; i < SwapFileNameSize; ++i) {
		s.SwapFileName[i] =
		    machine::Peek(segment, static_cast<uint16_t>(at(swap_state::SwapFileName) + i));
	}
	return s;
}

std::array<uint8_t, block_record::Length> EncodeBlockRecord(const BlockRecord &record)
{
	// Starting from zeros gives bytes 10 to 15 their fixed value, since the five fields cover just
	// 0 to 9.
	std::array<uint8_t, block_record::Length> bytes{};
	// Low byte first: an offset field of 0590h puts 90h at byte 4 and 05h at byte 5.
	const auto put = [&](uint16_t at, uint16_t value) {
		bytes[at] = static_cast<uint8_t>(value & 0xFF);
		bytes[at + 1u] = static_cast<uint8_t>(value >> 8);
	};
	put(block_record::Segment, record.segment);
	put(block_record::Size, record.size_paras);
	put(block_record::Offset, record.offset);
	put(block_record::Saved, record.saved_paras);
	put(block_record::Following, record.following);
	return bytes;
}

// Reads bytes 0 to 9, so the caller must supply at least those; the zero bytes behind them are not
// checked.
BlockRecord DecodeBlockRecord(const uint8_t *bytes)
{
	const auto get = [&](uint16_t at) {
		return static_cast<uint16_t>(bytes[at] | bytes[at + 1u] << 8);
	};
	BlockRecord r;
	r.segment = get(block_record::Segment);
	r.size_paras = get(block_record::Size);
	r.offset = get(block_record::Offset);
	r.saved_paras = get(block_record::Saved);
	r.following = get(block_record::Following);
	return r;
}

void StoreBlockRecord(const BlockRecord &record, uint16_t segment, uint16_t offset)
{
	const auto bytes = EncodeBlockRecord(record);
	for (uint16_t i = 0; i < block_record::Length; ++i) {
		machine::Poke(segment, static_cast<uint16_t>(offset + i), bytes[i]);
	}
}

BlockRecord LoadBlockRecord(uint16_t segment, uint16_t offset)
{
	std::array<uint8_t, block_record::Length> bytes{};
	for (uint16_t i = 0; i < block_record::Length; ++i) {
		bytes[i] = machine::Peek(segment, static_cast<uint16_t>(offset + i));
	}
	return DecodeBlockRecord(bytes.data());
}
