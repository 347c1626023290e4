// The program's run-time library over the DOS services: text files with their buffers and
// line rules, byte and record files, the one pending I/O error with take and check, the
// run-time error report, program end, the heap and the program's parameters.
#pragma once

#include "platform/base/short_string.h"
#include "platform/dos/dos.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtl
{

// ---- The pending I/O error ----

// The number waiting in the slot, 0 for none.
uint16_t PendingIoError();
// Stores a failure in the slot, replacing what was there (0 leaves the slot as it is).
void SetIoError(uint16_t number);
void SetIoError(dos::Error error);
// Returns the pending number and clears the slot.
uint16_t TakeIoError();

// Where a check stands, printed as the two groups of the run-time error report:
// the subsystem (0 platform, 1 driver, 2 apply, 3 auto, 4 fileutil, 5 spawn) and the
// source line.
struct Place {
	uint16_t segment = 0;
	uint16_t offset = 0;
	// The caller's place. The compiler's own builtins, which g++ and clang++ both have,
	// rather than std::source_location, which clang++ 14 lacks with libstdc++.
	static Place Here(const char *file = __builtin_FILE(), unsigned line = __builtin_LINE());
};

// Stops the program with the run-time error report when an error is pending.
void CheckIo(Place where = Place::Here());

// The run-time error report: "Runtime error NNN at SSSS:OOOO." on standard output, then the
// end of the program with the number as exit code.
[[noreturn]] void RunError(uint16_t number, Place where = Place::Here());

// Writes the text to standard output (DOS handle 1, or the host's when that is not
// usable): the run-time error report, a version line.
void WriteStandardOutput(std::string_view text);

// Ends the program. An I/O error still pending is never dropped: it ends the program with
// the run-time error report instead, at the place given.
[[noreturn]] void Halt(int exit_code, Place where = Place::Here());

// Ends the program at once with the exit code, running the exit procedures but not
// looking at the pending error (the run-time error report and Ctrl-Break end this way).
[[noreturn]] void Terminate(int exit_code);

// The exit code the program is ending with, for the exit procedures to read; 0 before.
extern int ExitCode;
// The error number of the run-time error report that is ending the program; 0 when
// another end is.
extern uint16_t RunErrorNumber;

// Runs the exit procedures now, the last added first, each once; a later end of the
// program runs only those added since. Used when a child takes the program's place.
void RunExitProcs();

// Work to do at every end of the program (the screen dump, the terminal's colours); a
// procedure added twice runs once.
using ExitProc = void (*)();
void AddExitProc(ExitProc proc);

// ---- Text files ----

enum class FileMode : uint8_t { Closed, Input, Output };

constexpr std::size_t DefaultTextBufferSize = 128;

struct TextFile {
	String255 name;
	uint16_t handle = 0;
	FileMode mode = FileMode::Closed;
	bool assigned = false;
	uint8_t *buffer = nullptr; // buffer in use: the own one or one given by SetTextBuf
	std::size_t buffer_size = 0;
	std::size_t pos = 0; // next character in the buffer
	std::size_t end = 0; // characters in the buffer
	bool at_physical_end = false;
	std::size_t ctrl_z = 0; // position of the first Ctrl-Z in the buffer, end when none
	// Called just before the buffer is read into again, for a caller that holds on to
	// characters of it (CopyLines hands out runs in place); none after Assign.
	void (*before_refill)() = nullptr;
	uint8_t own_buffer[DefaultTextBufferSize] = {};
	// Set after Assign for text written on other systems: a line feed alone also ends a
	// line (a carriage return, with or without a line feed after it, always does).
	bool line_feed_ends_line = false;
};

void Assign(TextFile &f, std::string_view name);
// Gives the file a buffer of its own choosing; used before Reset.
void SetTextBuf(TextFile &f, void *buffer, std::size_t size_bytes);
// Opens for reading, always with read-only access. An empty name is refused (error 2):
// it never means the console or standard input.
void Reset(TextFile &f);
// Creates the file for writing, replacing one of that name.
void Rewrite(TextFile &f);
void Close(TextFile &f);
// Reads one line by the line rules into a string of the given capacity.
template <std::size_t N> void ReadLn(TextFile &f, ShortString<N> &line);
void ReadLnInto(TextFile &f, uint8_t *chars, std::size_t capacity, std::size_t &length);
// True at the physical end or when the next character is a Ctrl-Z; true while an error
// is pending.
bool Eof(TextFile &f);
// Writes text to a file opened with Rewrite.
void WriteText(TextFile &f, std::string_view text);

// Where CopyLines hands its bytes: a run of whole lines, each ending in CR LF.
using LineSink = void (*)(const uint8_t *bytes, std::size_t count);
// Reads up to count lines by the line rules, as ReadLn would, and hands each on as its
// characters (at most 255) and a CR LF; a null sink drops them. Lines that already stand
// in the buffer in that form go on as one run, without a step per character. Stops early
// at the end of the file (as the end-of-file test sees it) or when an error is pending.
// Returns the number of lines read.
uint32_t CopyLines(TextFile &f, uint32_t count, LineSink sink);

template <std::size_t N> void ReadLn(TextFile &f, ShortString<N> &line)
{
	std::size_t length = 0;
	ReadLnInto(f, line.bytes().data() + 1, N, length);
	line.SetLength(length);
}

// ---- Byte and record files ----

struct File {
	String255 name;
	uint16_t handle = 0;
	uint32_t record_size = 128;
	FileMode mode = FileMode::Closed;
	bool assigned = false;
};

// The access and sharing mode of Reset for byte and record files: 2 (read/write) until
// the driver's start-up sets 66 (read/write, deny none).
extern uint8_t FileOpenMode;

void Assign(File &f, std::string_view name);
// Opens an existing file with FileOpenMode.
void Reset(File &f, uint32_t record_size = 128);
// Creates the file, truncating one of that name and giving it no attributes.
void Rewrite(File &f, uint32_t record_size = 128);
void Close(File &f);
// Reads count records. With result, the records read are stored there; without, fewer
// than asked is error 100.
void BlockRead(File &f, void *buffer, uint32_t count, uint32_t *result = nullptr);
// Writes count records. With result, the records stored are put there; without, fewer
// than asked (a full disk) is error 101.
void BlockWrite(File &f, const void *buffer, uint32_t count, uint32_t *result = nullptr);
// Copies up to count bytes (record size 1 on both) from one file to the other, inside the
// host where it can, otherwise through the buffer given. stored = bytes stored, 0 at the
// end of `from`; destination_full is set when `to` stored fewer (a full disk). Other
// failures are left in the slot.
void BlockCopy(File &from, File &to, uint32_t count, void *buffer, uint32_t buffer_size,
               uint32_t &stored, bool &destination_full);
void Seek(File &f, uint32_t record);
uint32_t FileSize(File &f);
uint32_t FilePos(File &f);
bool Eof(File &f);
// Deletes the file the variable is bound to (it must be closed).
void Erase(File &f);

// ---- Directories, with the failure left in the slot ----

// Changes directory; a path starting with a drive letter and colon makes that drive
// current too.
void ChDir(std::string_view path);
void MkDir(std::string_view path);
void RmDir(std::string_view path);

// ---- The heap ----

// A block of size_bytes, or nullptr when the request cannot be met and the
// allocation-failure policy is installed; without it the run-time error 203 ends the
// program.
void *GetMem(std::size_t size_bytes);
void FreeMem(void *block, std::size_t size_bytes);
using HeapErrorFunc = bool (*)(std::size_t size_bytes); // true: yield no block
void SetHeapErrorHandler(HeapErrorFunc handler);
// Test control: refuse every request, or only the n-th from now on (1 = the next);
// 0 turns the refusal off.
void HeapRefuseAll(bool refuse);
void HeapRefuseNth(uint32_t n);
// Bytes currently handed out, for tests that check every block comes back.
std::size_t HeapInUse();
// Drops the handler, the refusals and the request count (blocks handed out stay counted);
// KORVEL_HEAP_REFUSE is read again at the next request.
void ResetHeapForTests();

// Clears the pending error, the exit procedures and the heap controls, and sets
// FileOpenMode back to its initial 2, for tests.
void ResetForTests();

// ---- The program's parameters and own path ----

// Number of parameters and the n-th (1-based; 0 = the program's own path in DOS form),
// split from the command tail at blanks (characters up to 32).
int ParamCount();
String255 ParamStr(int n);
// The length of the n-th parameter as given, before any cut to 255 characters.
std::size_t ParamLength(int n);

} // namespace rtl
