// Planning a swapped run: the swap directory, the swap file's name on DOS before 3, the
// amount of memory to swap, and the preparation of expanded memory, extended memory or a
// swap file to hold it.
#pragma once

#include "platform/base/short_string.h"
#include "spawn/swap_state.h"

#include <cstdint>

// When not empty, the swap directory, taken without any check. Nothing in the program sets
// it.
extern ShortString<81> PresetSwapDirectory;

// The first acceptable swap directory of TMP, TEMP, ".\" and "\": one that can be analysed,
// is a directory and is not read-only. The answer is its full form, ending in "\".
bool ChooseSwapDirectory(ShortString<81> &directory);

// The swap file name for DOS before 3: the directory followed by the first of
// $$AAAAAA.AAA, $$AAAAAA.AAB ... $$ZZZZZZ.ZZZ that names no file. False when all are taken
// or the name would not fit in 80 characters.
bool MakeUniqueSwapName(const ShortString<81> &directory, ShortString<81> &name);

// The amount to swap, in paragraphs: the own block above ResidentArea plus, for each further
// block of the program, its control paragraph, its contents and its BlockRecord. Fills
// FirstExtraBlock and ExtraBlockCount of the state (OwnBlock and KeptBlock must be set).
// The walk starts at first_mcb.
uint32_t CountSwapParagraphs(SwapState &state, uint16_t first_mcb, uint16_t psp);

// 16 KB pages and kilobytes enough for a number of paragraphs.
uint16_t EmsPagesFor(uint32_t paras);
uint16_t XmsKilobytesFor(uint32_t paras);

// Fills SwapInfo and prepares the first medium the flags allow that works. The buffer holds
// the swap directory (DosUniqueName set) or the full swap file name. Answers 1, 2 or 4 for
// the medium prepared, -1 when none could be, -2 when the resident code lies below the end
// of ResidentArea.
int16_t PrepareSwapSpace(uint16_t flags, ShortString<81> &buffer);
