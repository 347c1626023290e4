// The nodediff applier: checks that a nodediff belongs to a nodelist, names the new
// edition and executes the nodediff's A (add), C (copy) and D (drop) commands into it.
// Two variants share the engine: ApplyDiffAndExit for the command line (reports in colour
// and ends the program) and ApplyDiff for the automatic mode (returns its result).
#pragma once

#include "apply/verify.h"
#include "platform/base/short_string.h"
#include "platform/rtl/rtl.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Size of each of the two read buffers of the command loop.
constexpr std::size_t ReadBufferSize = 131072;

extern String255 OutputName; // the new edition being written
extern int16_t NodesAdded;   // lines added minus lines dropped; wraps at 16 bits
extern String255 LineBuffer; // the current nodediff line
extern rtl::TextFile DiffText;
extern rtl::TextFile ListText;
extern uint8_t *DiffBuffer; // taken from the heap for the command loop only
extern uint8_t *ListBuffer;
extern ChecksumVerdict EditionChecksum; // the last application's verdict

// How a variant treats an I/O failure outside the commands: the command line leaves it
// pending (the next check or take acts on it), korvel-check stops on it with the run-time
// error report, and the automatic mode fails the application on it, the error left pending
// for it to take, so that one inbound file fails alone and the run goes on.
enum class IoPolicy : uint8_t { LeavePending, Stop, Fail };

// What the command loop came to.
enum class ApplyOutcome : uint8_t {
	Done,          // every command executed, the new edition complete under its name
	Failed,        // a command failed (read error, a file ended too soon, lines of the old
	               // nodelist that no command reached), or the new edition could not be
	               // written (EditionError says why); nothing is left of it
	NoMemory,      // the buffers could not be had; nothing was opened
	WrongChecksum, // the new edition does not carry the checksum its first line states
	               // (EditionChecksum says how) and verification refuses it; nothing is
	               // left of it
	ReplacesNewer, // an edition newer by its first line stands at OutputName
	               // (NewerFirstLine); nothing is left of the new one
};

// The first line of the edition that refused to be replaced (ReplacesNewer), and the new
// edition's first line.
extern String255 NewerFirstLine;
extern String255 RefusedFirstLine;

// After a WrongChecksum: the first line of the nodediff or else the old nodelist longer
// than a line is read (it was cut, and so the checksum cannot hold), its number and
// length; CutLineFile is empty when there is none.
extern String255 CutLineFile;
extern uint32_t CutLineNumber;
extern uint32_t CutLineLength;

// Whether a new edition's name can be used.
enum class OutputNameCheck : uint8_t { Usable, EmptyBase, TooLong, NoDayNumber };

// OutputName := the nodelist's directory, the base name of its file name (the text before
// the first "."), a ".", and the new edition's number: the extension of the nodediff's file
// name (the text after its first ".") when it is three digits; otherwise (an othernet's
// tqwnet.d39) the day number, as three digits, that the first line the nodediff gives its
// edition states, read from the nodediff (NoDayNumber when it states none; the extension
// as it is when the nodediff cannot be read, for the open to fail). Only file names
// are split, never directories. A name with an empty base, or of more than 255 characters
// (counting an extension of at least three, for the temporary file), is not used:
// OutputName is then empty.
OutputNameCheck MakeOutputName(String255 diff_name, String255 list_name);

// True when the nodediff's first line equals the nodelist's first line, byte for byte. A
// line that cannot be read counts as empty.
bool CheckSequence(String255 diff_name, String255 list_name, IoPolicy policy);

// True when OutputName names one of the two inputs: the same text, or the same existing
// file by another spelling.
bool OutputOverwritesInput(const String255 &diff_name, const String255 &list_name);

// Executes the nodediff's commands against the old nodelist into OutputName, summing both
// editions, and judges the new one against its checksum before it takes its name
// (EditionChecksum, of the last call). On Failed and WrongChecksum the partial new edition
// has been deleted. A dry run (EditionTarget::Checksum) records the verdict and refuses
// nothing for it.
ApplyOutcome ApplyCommands(String255 diff_name, String255 list_name, IoPolicy policy);

// The red line that says why the new edition could not be written (from EditionError),
// and why its name cannot be used.
std::string CannotWriteReason();
const char *NameReason(OutputNameCheck check);

// Applies DiffName to ListName, reports and ends the program with the exit codes of
// exit_codes.h; a pending I/O error ends it with the run-time error report instead.
[[noreturn]] void ApplyDiffAndExit();
// The red "not found" line for one of the two files (what names it: "  NodeList file: "),
// in the log too, then the end of the program (ExitNotFound).
[[noreturn]] void NotFoundAndExit(const char *what, const String255 &name);

// Why ApplyDiff failed.
enum class ApplyFault : uint8_t {
	None,
	NoTarget,        // no nodelist to apply it to (an empty name)
	EmptyBase,       // the new edition's name would have no base name
	NameTooLong,     // the new edition's name would be longer than a name can be
	NoDayNumber,     // the new edition's name has no number: no three-digit extension, and
	                 // the first line the nodediff gives states no day number
	OutOfSequence,   // the first lines differ
	Unreadable,      // the nodediff or the nodelist could not be read
	OverwritesInput, // the new edition's name is one of the inputs
	CannotWrite,     // the new edition could not be written (CannotWriteReason)
	WrongChecksum,   // the new edition does not carry its checksum (EditionChecksum)
	ReplacesNewer,   // a newer edition stands at the new edition's name
	Corrupt,         // a command failed: a cut-off or corrupt nodediff
	NoMemory,        // no buffers
};
extern ApplyFault LastApplyFault;

// The line after "out of sequence" that names the edition the nodediff needs and the one
// the nodelist is: "  NODEDIFF.353 needs the edition of day 346 of 2025; NODELIST.339 is
// that of day 339 of 2025." Empty when the nodediff's first line gives no day number or
// the nodelist's day, or an I/O error is pending (it is left for its check).
std::string EditionNeededLine(const String255 &diff_name, const String255 &list_name);

// The line of the checksum verdict on the edition just written (EditionChecksum).
std::string EditionChecksumReason(const String255 &list_name);
// The red line of a fault both modes state in the same words: the new edition's name or
// checksum, the write (without the edition's name), a corrupt nodediff, no memory. Empty
// for the faults only the automatic run meets, which it states itself.
std::string ApplyFaultReason(ApplyFault fault, const String255 &list_name);

// Applies the nodediff to the nodelist and returns true when the new edition was written;
// false when the nodediff is out of sequence, a command failed, there was nothing to apply
// it to, an input could not be read or the new edition could not be written (a FIFO,
// directory or read-only file at its name, a full disk), with LastApplyFault saying which.
// No I/O error is left pending.
bool ApplyDiff(String255 diff_name, String255 list_name);
