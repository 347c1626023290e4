// The DOS services of the personality: drives, paths, handles, directory searches,
// attributes and the critical-error handler, with DOS error numbers. Everything above
// platform/ reaches the host's files only through these calls (or the run-time library
// built on them, rtl.h). Paths are DOS paths: an optional drive letter and colon, then
// components separated by "\" or "/".
#pragma once

#include "platform/base/short_string.h"
#include "platform/host/write_limit.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos
{

// DOS error numbers, and the numbers the run-time library adds (100 and up).
enum class Error : uint16_t {
	None = 0,
	InvalidFunction = 1,
	FileNotFound = 2,
	PathNotFound = 3,
	TooManyOpenFiles = 4,
	AccessDenied = 5,
	InvalidHandle = 6,
	MemoryControlBlocksDestroyed = 7,
	InsufficientMemory = 8,
	InvalidMemoryBlock = 9,
	InvalidEnvironment = 10,
	InvalidFormat = 11,
	InvalidAccessCode = 12,
	InvalidDrive = 15,
	CurrentDirectory = 16,
	NotSameDevice = 17,
	NoMoreFiles = 18,
	SharingViolation = 32,
	FileExists = 80,
	FailOnInt24 = 83,
	// Run-time library numbers.
	DiskRead = 100,
	DiskWrite = 101,
	FileNotAssigned = 102,
	FileNotOpen = 103,
	FileNotOpenForInput = 104,
	FileNotOpenForOutput = 105,
	// 150 plus the critical-error code.
	CriticalBase = 150,
	HeapOverflow = 203,
};

constexpr uint16_t ToNumber(Error e)
{
	return static_cast<uint16_t>(e);
}

// Attribute bits of a directory entry.
namespace attr
{
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t VolumeLabel = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
} // namespace attr

constexpr uint8_t FileSearchMask = 0x27; // read-only, hidden, system, archive
constexpr uint8_t AnyEntryMask = 0x3F;   // every kind of entry

// Critical-error codes, as interrupt 24h reports them in DI.
enum class CriticalCode : uint8_t {
	WriteProtected = 0x00,
	UnknownUnit = 0x01,
	DriveNotReady = 0x02,
	UnknownCommand = 0x03,
	CrcError = 0x04,
	SeekError = 0x06,
	UnknownMedia = 0x07,
	SectorNotFound = 0x08,
	WriteFault = 0x0A,
	ReadFault = 0x0B,
	GeneralFailure = 0x0C,
};

// What a critical-error handler answers (the AL codes of interrupt 24h).
enum class CriticalAction : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

// A handler sees the error code and the drive (0 = A:) and answers for the operation.
// Fail makes the operation fail with 150 plus the code; Ignore makes it fail with 83;
// Retry repeats the operation (a few times at most); Abort is treated as Fail.
using CriticalHandler = CriticalAction (*)(CriticalCode code, uint8_t drive);

// Interrupt vector 24h: get and set the installed handler. The program's own handler,
// installed at start-up, answers Fail.
CriticalHandler GetCriticalHandler();
void SetCriticalHandler(CriticalHandler handler);
CriticalAction DefaultCriticalHandler(CriticalCode code, uint8_t drive);

// A result with a DOS error; value is meaningful only when error is None.
template <typename T> struct Result {
	Error error = Error::None;
	T value{};
	bool ok() const { return error == Error::None; }
};

// ---- Drives and current directories (functions 0Eh, 19h, 3Bh, 47h) ----

// Current drive, 0 = A:.
uint8_t GetCurrentDrive();
// Selects the current drive; an unmapped drive is error 15 and changes nothing.
Error SetCurrentDrive(uint8_t drive);
// True when the letter (0 = A:) has a host directory.
bool DriveIsMapped(uint8_t drive);
// The current directory of a drive (0 = current, 1 = A:), without drive and without the
// leading backslash, empty for the root: "FIDO\NL". Unmapped drive: error 15.
Result<std::string> GetCurrentDirectory(uint8_t drive_number);
// Changes the current directory of the drive the path names (function 3Bh); the current
// drive stays. On the current drive the host's current directory follows.
Error ChangeDirectory(std::string_view path);

// ---- Directories (39h, 3Ah) ----
Error MakeDirectory(std::string_view path);
Error RemoveDirectory(std::string_view path);

// ---- Handles (3Ch, 3Dh, 3Eh, 3Fh, 40h, 41h, 42h) ----

// Open modes: low three bits the access (0 read, 1 write, 2 read/write), bits 4 to 6
// the sharing (accepted, not enforced on the host).
namespace open_mode
{
constexpr uint8_t Read = 0x00;
constexpr uint8_t Write = 0x01;
constexpr uint8_t ReadWrite = 0x02;
} // namespace open_mode

constexpr int HandleCount = 20; // handles of one program; 0 to 4 are the standard ones

// Opens an existing file. Only regular files (and links to them) are files for DOS: a
// FIFO, socket or device file is refused with error 5 at once, never waited on.
Result<uint16_t> Open(std::string_view path, uint8_t mode);
// While set, Open never follows a symbolic link as the last component of its path: a link
// is refused with error 5, also one put in place of a file between a check and the open.
// For files from other systems, which must not lead anywhere else.
void RefuseLinkedOpens(bool refuse);
// Creates or truncates a file and opens it for read/write; attributes as given.
Result<uint16_t> Create(std::string_view path, uint8_t attributes);
// Function 5Bh: creates a file that must not exist yet (error 80 when it does).
Result<uint16_t> CreateNew(std::string_view path, uint8_t attributes);
// Closes a handle; a close the host fails (data it could not store after all) is an error.
Error Close(uint16_t handle);
// Reads up to count bytes; value = bytes read (0 at the end).
Result<uint32_t> Read(uint16_t handle, void *buffer, uint32_t count);
// Writes count bytes; value = bytes stored. A full disk stores fewer without an error.
Result<uint32_t> Write(uint16_t handle, const void *buffer, uint32_t count);

// Copies up to count bytes from the current position of one handle to the current position
// of another, inside the host where it can (never through the program's memory); otherwise
// one block through the buffer given. Both positions advance. value = bytes stored, 0 when
// `from` is at its end. A full destination stores fewer: destination_full is set, and
// LastWriteLimit says why.
Result<uint32_t> CopyData(uint16_t from, uint16_t to, uint32_t count, void *buffer,
                          uint32_t buffer_size, bool &destination_full);

// Why the host stored fewer bytes than asked (or failed a close after a write): DOS only
// knows a full disk, the host tells a quota or a file-size limit apart.
using platform::WriteLimit;
// The limit the most recent short write or failed close met; None after a full write.
WriteLimit LastWriteLimit();

// Gives the file `from` the name `to` in one step, replacing a file of that name (the host's
// rename, so a reader sees the old file or the new one, never a part). Both names must lie
// on one drive (error 17 otherwise). A directory, a read-only file, a FIFO, socket or device
// at `to` is refused with error 5; a link there is replaced, its target left alone.
Error ReplaceFile(std::string_view from, std::string_view to);
enum class SeekFrom : uint8_t { Start = 0, Current = 1, End = 2 };
Result<uint32_t> Seek(uint16_t handle, int32_t offset, SeekFrom from);
Error Delete(std::string_view path);
// Renames a file or directory (56h) on the same drive (else error 17); an existing entry
// of the new name is error 5, a missing old one error 2.
Error Rename(std::string_view old_path, std::string_view new_path);
// Duplicates a handle (45h) and forces one handle onto another (46h).
Result<uint16_t> DuplicateHandle(uint16_t handle);
Error ForceDuplicateHandle(uint16_t handle, uint16_t target);
// Function 5Ah (DOS 3 and later, else error 1): creates a new file with a name made up by
// DOS in the directory (a DOS path ending in "\" or ":", or empty for the current one),
// and appends that name to the directory text. The file is a real host file, never one
// that existed.
Result<uint16_t> CreateUnique(std::string &directory, uint8_t attributes);
// Function 44h, subfunction 0Ah (DOS 3.1 and later, else error 1): DX for the handle; bit
// 15 (8000h) set when it is a file on a network drive (machine settings), bit 7 (0080h)
// for a device.
Result<uint16_t> HandleIsRemote(uint16_t handle);

// Handles live in the current process's handle table (its prefix, 20 entries at 18h, or
// wherever the far pointer at 34h points, with the count at 32h); each entry is FFh or
// the number of an entry of the layer's open-file table, which duplicates share.

// The host descriptor behind a handle, for starting a child with handles 0 to 2 as its
// standard descriptors; -1 for a handle that is not open. The console device gives the
// host's standard input when opened for reading, its standard error otherwise.
int HostDescriptor(uint16_t handle);

// ---- Date and time of an open file (5700h, 5701h), packed: date high, time low ----
Result<uint32_t> GetFileTime(uint16_t handle);
Error SetFileTime(uint16_t handle, uint32_t packed);
// Functions 2Ah and 2Ch: the local date and time of now, packed as a file's.
uint32_t CurrentDateTime();
// Function 68h: what was written through the handle reaches the medium before it returns.
Error CommitFile(uint16_t handle);
// Starts writing a finished stretch of the file (length_bytes from offset_bytes) to the
// medium and returns without waiting, so that a later CommitFile has little left to wait
// for. Only a hint: where the host cannot, nothing happens, and CommitFile reports any
// failure.
void StartCommit(uint16_t handle, uint64_t offset_bytes, uint64_t length_bytes);
// Puts the entries of the directory that holds the path on the medium, so that a file
// renamed into it keeps its new name after a power cut.
Error CommitDirectoryOf(std::string_view path);

// ---- Attributes (4300h, 4301h) ----
Result<uint8_t> GetAttributes(std::string_view path);
Error SetAttributes(std::string_view path, uint8_t attributes);
// Makes the file at path no more readable than the file at source: the host's read and
// execute permissions that source lacks are taken from it (its owner's write permission
// stays). A link at path is left alone.
Error LimitReadersTo(std::string_view path, std::string_view source);

// ---- Directory searches (1Ah, 2Fh, 4Eh, 4Fh) ----

// SearchRecord, the 43-byte record a search fills, read and written at these offsets:
namespace search_record
{
constexpr std::size_t Reserved = 0;   // 21 bytes: the search state between calls
constexpr std::size_t Attribute = 21; // 1 byte
constexpr std::size_t Time = 22;      // 16 bits, little-endian
constexpr std::size_t Date = 24;      // 16 bits, little-endian
constexpr std::size_t Size = 26;      // 32 bits, little-endian
constexpr std::size_t Name = 30;      // ShortString(12): length byte and 12 characters
constexpr std::size_t Length = 43;
} // namespace search_record

struct SearchRecord {
	std::array<uint8_t, search_record::Length> bytes{};

	uint8_t Attribute() const;
	// The packed date-time: date in the high 16 bits, time in the low 16 bits.
	uint32_t DateTime() const;
	uint32_t Size() const;
	ShortString<12> Name() const;
};

// The disk transfer area that FindFirstDta and FindNextDta fill.
SearchRecord *GetDta();
void SetDta(SearchRecord *dta);

// Function 4Eh: starts a search with a pattern (wildcards in its last component) and an
// attribute mask, filling the current disk transfer area. No match: error 18; a missing
// directory: error 3.
Error FindFirstDta(std::string_view pattern, uint8_t mask);
// Function 4Fh: the next entry of the search whose state is in the transfer area.
Error FindNextDta();

// The run-time library's forms: the record given is the transfer area for the call.
Error FindFirst(std::string_view pattern, uint8_t mask, SearchRecord &record);
Error FindNext(SearchRecord &record);

// DOS matching of a name against a pattern with * and ?, over base name and extension,
// without regard to letter case.
bool WildcardMatches(std::string_view pattern, std::string_view name);
// True for a name DOS can hold: 1 to 8 characters, an optional dot and 1 to 3 more,
// only characters DOS allows in names.
bool IsValidShortName(std::string_view name);
// The names DOS sees for the entries of one directory, given in the host's order: a valid
// 8.3 name in upper case (of names that differ only in letter case, the one spelled in
// upper case, or else the first listed, since a name is opened by its exact spelling
// first); every other
// name gets an alias of up to six of its characters, "~", a number and up to three
// characters of its last extension (NODELI~1.TXT), unique among them all. The aliases
// depend on the set of names only, not on their order. (Directory searches keep an alias
// with its file for the rest of the run while the file exists.)
std::vector<std::string> ShortNames(const std::vector<std::string> &host_names);

// ---- Host crossing, for the layer's own users (drive set-up, tests) ----

// The host path a DOS path resolves to (the last component may not exist).
Result<std::string> HostPathOf(std::string_view dos_path);
// The DOS form of an absolute host path, on the drive whose root holds it.
Result<std::string> DosPathOf(std::string_view host_path);
// True when two DOS paths name the same existing host file (any spelling, links).
bool SameFile(std::string_view a, std::string_view b);
// True when the DOS path names a regular host file itself: not a link (which DOS sees as
// a plain file), a directory, a FIFO, a socket or a device. For files from other systems
// that must not lead anywhere else.
bool IsPlainHostFile(std::string_view dos_path);
// Where the console device CON sends what is written to it: the text console above, which
// start-up gives; while none is given, CON takes the bytes and shows nothing.
void SetConsoleWriter(void (*write)(std::string_view bytes));

// True when the DOS path names one of the layer's devices (NUL or CON, with any extension,
// in any directory).
bool IsDevice(std::string_view dos_path);
// Removes everything the directory holds by the host's names, which reach what the DOS
// names cannot (a file NUL.346 is the NUL device for DOS); links are removed as links. The
// directory itself stays. True when it is left empty.
bool EmptyByHostNames(std::string_view dir_path);

} // namespace dos
