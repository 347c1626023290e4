// Internal pieces of the DOS services shared by the files of platform/dos/: the drive table, the
// one DOS-to-host path resolution, the errno translation and the critical-error loop.
#pragma once

#include "platform/base/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/memory.h"
#include "platform/machine/settings.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace dos::internal
{

constexpr std::size_t MaxPathLength = 255; // longer DOS paths are refused with error 3

// ---- Outcomes: a DOS error, or a critical error for the handler to answer ----

struct Outcome {
	Error error = Error::None;
	bool critical = false;
	CriticalCode code = CriticalCode::GeneralFailure;
	uint8_t drive = 0; // 0 = A:

	static Outcome Ok() { return {}; }
	static Outcome Fail(Error e) { return Outcome{e, false, CriticalCode::GeneralFailure, 0}; }
	static Outcome Critical(CriticalCode c, uint8_t drive)
	{
		return Outcome{Error::None, true, c, drive};
	}
	bool ok() const { return !critical && error == Error::None; }
};

// What kind of operation failed: it decides the critical code of a host I/O error, and
// whether a missing entry is a missing file (2) or a missing path (3, directories).
enum class IoKind : uint8_t { Read, Write, Directory, Other };

// The DOS error (or critical error) for a host errno.
Outcome FromErrno(int err, IoKind kind, uint8_t drive);
using platform::LimitOf;

// Asks the installed handler; true when the operation is to be repeated, otherwise the
// error the operation fails with.
bool AskCriticalHandler(const Outcome &critical, int retries_so_far, Error &fails_with);

// Runs op until it ends without a critical error or the handler stops retrying.
template <typename Op> Error Guarded(Op &&op)
{
	for (int retries = 0;; ++retries) {
		const Outcome o = op();
		if (!o.critical) {
			return o.error;
		}
		Error fails_with = Error::None;
		if (!AskCriticalHandler(o, retries, fails_with)) {
			return fails_with;
		}
	}
}

// ---- Drives ----

struct Drive {
	bool mapped = false;
	std::string root;             // absolute host directory, no trailing slash ("/" alone)
	std::vector<std::string> cwd; // current directory: host spellings of its components
};

std::array<Drive, 26> &Drives();
uint8_t &CurrentDrive(); // 0 = A:

// Host path of a drive's root joined with components.
std::string JoinHost(const std::string &root, const std::vector<std::string> &components);
// True when the drive's root is an existing directory; otherwise the drive is not ready.
bool DriveReady(uint8_t drive);
// Makes the host's current directory follow the current drive's; false when it cannot.
bool FollowHostCwd();
// ---- The names DOS sees (alias.cpp) ----

struct DosEntry {
	std::string host; // the host's spelling
	std::string dos;  // the name DOS sees: the 8.3 name in upper case, or its alias
};

// The entries of a host directory (without "." and ".."), in the host's order, each with
// the name DOS sees (ShortNames).
std::vector<DosEntry> ListDirectory(const std::string &host_dir);
// The DOS spelling of one host component of the directory: upper case when a valid 8.3
// name, otherwise its alias there.
std::string DosComponent(const std::string &parent_host_dir, std::string_view host_name);
// The host entry of the directory that DOS sees under the alias; false when no entry has
// that alias.
bool FindByAlias(const std::string &host_dir, std::string_view dos_name, std::string &host_name);
// Forgets the aliases given so far (with the searches, for tests).
void ResetAliases();

// ---- Path resolution ----

// The path as DOS reads it: its services take ASCIIZ strings, so a path ends at its first
// NUL byte. Without this cut the host would read a shorter path than the one resolved
// ("..\0" matched as a name, read as ".." by the host).
std::string_view AsciizPart(std::string_view dos_path);

struct Resolved {
	uint8_t drive = 0;                   // 0 = A:
	std::vector<std::string> components; // host spellings below the root
	std::string host;                    // the full host path
	bool exists = false;                 // the last component names a host entry
	bool trailing_separator = false;     // the DOS path ended in "\" or "/"
	bool is_root = false;                // the path names the drive's root
	struct stat lst {
	}; // lstat of the host path when exists
};

// Turns a DOS path into a host path, matching each component against the host directory
// (exact first, then without regard to ASCII case). A missing intermediate directory is
// error 3; a missing last component is no error here (exists = false). An invalid drive
// is 15, a drive whose root is missing a critical DriveNotReady.
Outcome Resolve(std::string_view dos_path, Resolved &out);
// Resolve, for a path that must name an existing directory (links followed); anything
// else is error 3.
Outcome ResolveDirectory(std::string_view dos_path, Resolved &out);
// Resolve, for a path that must name an existing regular file (links followed; st is its
// stat): a missing one is error 2, a directory, FIFO, socket or device error 5.
Outcome ResolveRegularFile(std::string_view dos_path, Resolved &out, struct stat &st);

// The drive a DOS path names (0 = A:), or the current drive.
Outcome DriveOfPath(std::string_view dos_path, uint8_t &drive);

// True when the last component of a DOS path is a device name (NUL or CON, any
// extension). Sets is_console for CON.
bool IsDeviceName(std::string_view dos_path, bool &is_console);

// ---- Names ----

using platform::EqualNoCase;
using platform::UpperAscii;

// ---- Attributes ----

// The DOS attribute byte of a host entry, from its lstat; links are plain files.
uint8_t AttributesOf(const std::string &host, const struct stat &lst);
bool IsReadOnly(const struct stat &st);
// Stores hidden/system in the extended attribute (removes it when neither is set).
void StoreDosAttrib(const std::string &host, int fd, uint8_t attributes);
// The packed DOS date and time of a host time, in local time, clamped to the DOS range.
uint32_t PackDateTime(std::time_t t);

// ---- Handles, searches ----

void ResetHandles(); // closes every handle above 4 and reopens the standard ones
void ResetSearches();
void ResetDrives();
void ResetDta();
void ResetCriticalHandler();

// ---- The emulated machine's memory and the handle tables in prefixes ----

constexpr uint16_t ListOfListsSegment = 0x0116;
constexpr uint16_t ListOfListsOffset = 0x0026;
constexpr uint16_t MaxEnvironmentBytes = 0x8000; // DOS's limit for an environment

// Counts a call of the kind; true when a failure armed for it hits, with its DOS error.
bool ArmedFailure(machine::Call call, Error &error);
// An environment block's bytes: the NAME=value strings with a NUL each, an empty one,
// the word 1 and the program's path. Strings that would pass DOS's 32 KB are left out.
std::string EnvironmentImage(const std::vector<std::string> &strings,
                             std::string_view program_path);

// Lays out conventional memory when nothing has yet.
void EnsureMemory();
// The segment of the program's data where the start-up vectors' other values are kept.
uint16_t SavedVectorsSegment();

// 48h without an armed failure, for an owner: what exec uses to load a child.
Allocation AllocateBlock(uint16_t size_paras, uint16_t owner);
// Cuts a block to a size; the rest becomes a free block behind it.
void CutBlock(McbView m, uint16_t size_paras);
// Joins every run of neighbouring free blocks into one, as the next allocation would.
void JoinFreeBlocks();

// Fills the handle table of a new prefix from the current process's table, as exec does:
// each open entry is shared once more. The answer is what the table was given.
using InheritedHandles = std::array<uint8_t, psp::OwnTableEntries>;
InheritedHandles InheritHandles(uint16_t child_prefix);
// Gives back what a child's table was given (the end of a child). Kept outside emulated
// memory, so that a child that overwrote its own prefix cannot close the program's files.
void ReleaseInherited(const InheritedHandles &handles);
// Puts an open host descriptor behind a new handle of the current process.
Result<uint16_t> AdoptDescriptor(int fd, uint8_t access, uint8_t drive);
// The drive (0 = A:) of the file behind a handle; false for a device or a closed handle.
bool DriveOfHandle(uint16_t handle, uint8_t &drive, bool &is_device);

} // namespace dos::internal
