// Pieces of the run-time library shared between its own files.
#pragma once

#include "platform/rtl/rtl.h"

#include <cstdint>

namespace rtl
{

// Forgets every exit procedure (tests start from none).
void ClearExitProcs();

namespace internal
{

// The characters of the line rules.
constexpr uint8_t carriage_return = 0x0D;
constexpr uint8_t line_feed = 0x0A;
constexpr uint8_t ctrl_z = 0x1A;

// The buffer a text file reads from: its own, or the one SetTextBuf gave it.
uint8_t *BufferOf(TextFile &f);
// True when a line may be read from the file: no error pending and open for input
// (otherwise that error is left in the slot).
bool ReadableNow(const TextFile &f);

} // namespace internal

} // namespace rtl
