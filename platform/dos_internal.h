// Internal pieces of the DOS services shared by the dos_*.cpp files: the drive table, the
// one DOS-to-host path resolution, the errno translation and the critical-error loop.
#pragma once

#include "platform/dos.h"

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
// The DOS spelling of one host component: upper case when a valid 8.3 name.
std::string DosComponent(std::string_view host_name);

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

// The drive a DOS path names (0 = A:), or the current drive.
Outcome DriveOfPath(std::string_view dos_path, uint8_t &drive);

// True when the last component of a DOS path is a device name (NUL or CON, any
// extension). Sets is_console for CON.
bool IsDeviceName(std::string_view dos_path, bool &is_console);

// ---- Names ----

char UpperAscii(char c);
std::string UpperAscii(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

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

} // namespace dos::internal
