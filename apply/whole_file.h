// Reading a whole file in large blocks, each handed to a consumer as it comes, so that a
// check streams within a fixed buffer whatever the file's size.
#pragma once

#include "platform/base/short_string.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t CheckBufferSize = 65536;

using BlockConsumer = void (*)(void *context, const uint8_t *bytes, std::size_t count);

// Hands every byte of the file to the consumer. Returns 0, or the DOS error number of the
// failure (2 not found, 5 access denied, 8 no memory for the buffer, a read error); no
// error is left pending.
uint16_t ReadWholeFile(const String255 &name, BlockConsumer consumer, void *context);

// The first line of a text file longer than the line rules read (MaxLineChars
// characters): lines end at a carriage return, a line feed right after it skipped, and a
// Ctrl-Z ends the file. True with its number (1 the first) and its length in characters;
// false when every line fits or the file cannot be read.
constexpr uint32_t MaxLineChars = 255;
bool FirstLongLine(const String255 &name, uint32_t &number, uint32_t &length);
