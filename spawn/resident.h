// The resident part of a child run: what runs from ResidentArea, the first 88 paragraphs
// of the program, while the rest of the program's memory is given back to DOS. Its state
// comes only from ResidentArea and from the swap medium.
#pragma once

#include <cstdint>

// Exit code of the program when it cannot be swapped back in.
constexpr int CannotSwapBackExitCode = 255;

// Puts each redirected standard handle back from the duplicate saved in the ResidentArea
// at psp, and closes the duplicate.
void PutBackStandardHandles(uint16_t psp);

// Gives the program's memory back (unless nothing is swapped), runs the child with the
// path and EXEC parameter block of the ResidentArea at psp, puts the redirected standard
// handles back, and, after a swapped run, grows the own block back and swaps the program
// in. Returns into the program; ends the program when it cannot be swapped back in, and
// after an exec-and-exit run.
void ResidentStub(uint16_t psp);
