/*
 * Rebuilds a memory block at its old segment by rewriting DOS memory control blocks directly.
 * ReclaimBlock walks the chain from the stored resume point, splits the free block covering the
 * target, joins free neighbours until the size suffices, and cuts any surplus off as a free block.
 * The target then becomes the resume point, so blocks must be reclaimed in ascending segment
 * order.
 */
#include "spawn/reclaim.h"

#include "platform/dos/memory.h"
#include "spawn/swap_state.h"

namespace
{

using dos::McbView;

uint16_t StateWord(uint16_t psp, uint16_t field)
{
	return machine::PeekWord(psp, static_cast<uint16_t>(resident::State + field));
}

void Set(McbView block, uint8_t type, uint16_t size_paras)
{
	block.SetType(type);
	block.SetOwner(dos::mcb::FreeOwner);
	block.SetSizeParas(size_paras);
}

} // namespace

bool ReclaimBlock(uint16_t psp)
{
	const BlockRecord record = LoadBlockRecord(psp, resident::Record);
	const McbView target{record.segment};
	const uint16_t resume = StateWord(psp, swap_state::FirstExtraBlock);
	if (resume > target.segment) {
		return false;
	}
	McbView block{resume};
	while (block.Next().segment <= target.segment) {
		if (block.Next().segment <= block.segment || block.Type() != dos::mcb::Middle) {
			return false; // the chain ends or wraps before the target
		}
		block = block.Next();
	}
	if (block.segment != target.segment) {
		// The target lies inside this block: split it there.
		if (!block.IsFree()) {
			return false;
		}
		// A block at 1000h of 100h paragraphs split at 1041h leaves 40h in front and BFh behind,
		// one paragraph going to the new header. The target is written first, because it takes
		// over the block's type before that becomes Middle.
		const auto first_paras =
		    static_cast<uint16_t>(target.segment - (block.segment + 1));
		const auto rest_paras = static_cast<uint16_t>(block.SizeParas() - first_paras - 1);
		Set(target, block.Type(), rest_paras);
		Set(block, dos::mcb::Middle, first_paras);
	}
	if (!target.IsFree()) {
		return false;
	}
	while (target.SizeParas() < record.size_paras) {
		const McbView next = target.Next();
		if (target.Type() != dos::mcb::Middle || next.segment <= target.segment ||
		    !next.IsFree()) {
			return false;
		}
		// The absorbed header adds one paragraph of usable space.
		Set(target, next.Type(),
		    static_cast<uint16_t>(target.SizeParas() + next.SizeParas() + 1));
	}
	if (target.SizeParas() > record.size_paras) {
		const auto excess = static_cast<uint16_t>(target.SizeParas() - record.size_paras);
		// The surplus pays for its own header: an excess of 1 leaves a free block of size 0.
		Set(McbView{static_cast<uint16_t>(target.segment + record.size_paras + 1)},
		    target.Type(), static_cast<uint16_t>(excess - 1));
		Set(target, dos::mcb::Middle, record.size_paras);
	}
	machine::PokeWord(psp, static_cast<uint16_t>(resident::State + swap_state::FirstExtraBlock),
	                  target.segment);
	// The block recorded is the control block; the environment itself starts one paragraph later.
	if (target.segment == StateWord(psp, swap_state::EnvironmentBlock)) {
		machine::PokeWord(psp, dos::psp::EnvironmentSegment,
		                  static_cast<uint16_t>(target.segment + 1));
	}
	return true;
}
