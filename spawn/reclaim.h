// Re-establishing a swapped-out memory block at its old place before its contents are read
// back: part of the resident code, so its state comes only from ResidentArea.
#pragma once

#include <cstdint>

// Makes a block of the size in the current BlockRecord of the ResidentArea at psp start at
// the recorded segment, splitting and joining free blocks of the chain as needed. Walks from
// the resume point kept in the ResidentArea's copy of the swap state (FirstExtraBlock at
// first), which then becomes the target. False when a block in the way is not free.
bool ReclaimBlock(uint16_t psp);
