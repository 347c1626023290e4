// The swap stream: the program's own block above ResidentArea, then each further block of
// the program with the BlockRecord in front of it, the same bytes on every medium. The
// writers run in the program before a child; the swap-in routines run from ResidentArea
// after it and take their state only from there and from the medium.
#pragma once

#include "spawn/swap_state.h"

#include <cstdint>

// Result codes of the swap-out.
constexpr int16_t CountedBlockMissing = 0x0501;
constexpr int16_t SwapWriteFailed = 0x0502;

// Writes the swap stream to the medium in state, starting with the own block's record.
// Answers 0, or 0x0501/0x0502 with the swap space released.
int16_t SwapOut(SwapState &state, uint16_t psp);

// Gives the swap space of state back: the expanded-memory handle, the extended-memory block,
// or the swap file (closed first while it is open), deleting it.
void ReleaseSwapSpace(const SwapState &state);

// The own block's record: from 88 paragraphs past the prefix to the block's end, with the
// further blocks counted behind it.
BlockRecord OwnBlockRecord(const SwapState &state);

// The swap-in of the medium in the ResidentArea at psp, after the own block has been grown
// back: reads the stream into place, re-establishing each further block with ReclaimBlock,
// and releases the swap space. False on any failure, with the swap space released.
bool SwapIn(uint16_t psp);
