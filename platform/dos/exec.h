// Exec (function 4B00h) and the child's status (4Dh) on the emulated machine, and the
// file-name parsing (29h) that fills a child's file control blocks. A child is a real host
// process: its program is the host file the DOS program path resolves to; its arguments
// are the command tail split at blanks; its directory the current directory of the
// current drive; its standard input, output and error the host files behind DOS handles
// 0 to 2 of the program's handle table; its environment the given environment block
// converted from DOS form. DOS loads it into emulated memory first (a copy of the
// environment and its own block with all the free memory that is left, owned by its new
// prefix, which inherits the handles in use) and frees that again when it ends, joined
// with the free memory around it, unless the machine makes it stay resident
// (settings.h).
#pragma once

#include "platform/dos/dos.h"
#include "platform/host/process.h"
#include "platform/machine/machine.h"

#include <cstdint>
#include <string_view>

namespace dos
{

// The EXEC parameter block of 4B00h, at these offsets:
namespace exec_block
{
constexpr uint16_t EnvironmentSegment = 0; // 16 bits: 0 gives the child a copy of ours
constexpr uint16_t CommandTail = 2;        // far pointer: length byte, characters, CR
constexpr uint16_t Fcb1 = 6;               // far pointer
constexpr uint16_t Fcb2 = 10;              // far pointer
constexpr uint16_t Length = 14;
} // namespace exec_block

// Function 4B00h: loads and runs the program and returns when it has ended. Errors:
// 2 file not found, 3 path not found, 5 access denied, 8 not enough memory (less free
// than the child needs, or the host has none), 10 a broken environment block, 11 a file
// that is not a host executable; or the failure a test armed.
Error Exec(std::string_view program_path, machine::FarPointer parameter_block);

// A start that goes past the program named: given the child's run as Exec has prepared it
// (before DOS loads it), it may put in the host program and arguments the child would
// itself start in place of itself at once, and says whether it did. Exec then loads the
// child as named and runs that program instead; when that program cannot be started, the
// child named runs after all, and says why itself.
using StartShortcut = bool (*)(platform::HostRun &run);
void SetStartShortcut(StartShortcut shortcut); // null removes it

// Termination types of 4Dh (AH).
enum class Termination : uint8_t {
	Normal = 0,        // exit code in AL
	Interrupted = 1,   // ended by the interrupt signal; AL the signal number
	CriticalAbort = 2, // ended by another signal; AL the signal number
	Resident = 3,      // ended and stayed resident; AL its exit code
};
// Function 4Dh: the last child's type (high byte) and code (low byte). As in DOS it is
// answered once; later calls answer 0.
uint16_t ChildStatus();

// Function 29h: parses a file name from the text at `text` into the file control block at
// `fcb`. Flags as AL: bit 0 skips leading separators, bits 1 to 3 keep the drive, name and
// extension already in the control block when the text has none. Answer: AL 0 (no
// wildcards), 1 (wildcards), FFh (invalid drive), and the address just behind the parsed
// name.
struct ParsedName {
	uint8_t al = 0;
	machine::FarPointer next;
};
ParsedName ParseFileName(machine::FarPointer text, machine::FarPointer fcb, uint8_t flags);

} // namespace dos
