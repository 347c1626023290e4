// The host's file system by host path and descriptor, for the DOS rooms above and the
// companion tools. Each call gives the host's error number back as a value (0: done, or
// with a count: -1 and err), so that no room above reads errno; an interrupted call is
// repeated where the host allows it. Entries are the host's own records (struct stat).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform
{

// ---- Entries ----

int HostStat(const std::string &path, struct stat &st);  // links followed
int HostLstat(const std::string &path, struct stat &st); // a link itself
int HostFstat(int fd, struct stat &st);
// True when an entry of any kind stands at the path (a link itself, not followed).
bool HostEntryExists(const std::string &path);
// True when the path names a directory (links followed).
bool IsHostDirectory(const std::string &path);

// Calls each(name) for the names of a host directory, "." and ".." among them, in the
// host's order, until it answers false. False when the directory cannot be read.
bool ForEachHostName(const std::string &dir, const std::function<bool(const char *name)> &each);

int HostMakeDirectory(const std::string &path); // mode 0777 before the umask
// Makes each missing directory of the path (mode 0755 before the umask); 0 when the whole
// path is a directory then, else the error of the level that could not be made.
int MakeHostDirectories(const std::string &path);
int HostRemoveDirectory(const std::string &path);
int HostUnlink(const std::string &path);
int HostRename(const std::string &from, const std::string &to);
int HostChmod(const std::string &path, mode_t mode);
int HostChangeDirectory(const std::string &path);
// The host's current directory: 0 and dir, or the error.
int ReadHostCurrentDirectory(std::string &dir);
std::string HostCurrentDirectory(); // empty when the host cannot tell
std::string HostRealPath(const std::string &path); // empty when it cannot be resolved

// The value of an extended attribute of up to 63 bytes; empty when there is none (or a
// longer one, or a file system without them).
std::string HostAttribute(const std::string &path, const char *name);
// Sets or removes an extended attribute, through the descriptor when fd >= 0, else by
// path; a file system without them keeps nothing, silently.
void SetHostAttribute(const std::string &path, int fd, const char *name, std::string_view value);
void RemoveHostAttribute(const std::string &path, int fd, const char *name);

// ---- Descriptors ----

enum class HostAccess : uint8_t { Read, Write, ReadWrite };
struct HostOpening {
	HostAccess access = HostAccess::Read;
	bool create = false;       // a missing file is made, mode 0666 before the umask
	bool exclusive = false;    // with create: an existing one is EEXIST
	bool truncate = false;     // an existing file is cut to nothing
	bool no_follow = false;    // a link at the name is ELOOP
	bool non_blocking = false; // a FIFO without its other end does not wait
};
// Opens the path (close-on-exec); fd is then the descriptor.
int HostOpen(const std::string &path, const HostOpening &how, int &fd);
// The host's null device, opened close-on-exec.
int HostOpenNull(HostAccess access, int &fd);
// A descriptor opened without blocking is kept only when it is a regular file, and then
// goes back to blocking I/O; otherwise it is closed and the answer is false.
bool KeepIfRegular(int fd, const HostOpening &how);
// Closes the descriptor; an interrupted close has closed it too (0).
int HostClose(int fd);

// Reads up to n bytes, the call repeated when interrupted: the count (0 at the end), or
// -1 with err.
long HostRead(int fd, void *bytes, std::size_t n, int &err);
// Writes up to n bytes once: the count, or -1 with err (EINTR included).
long HostWrite(int fd, const void *bytes, std::size_t n, int &err);
// Copies up to n bytes from one file to the other inside the host, at both positions:
// the count, or -1 with err (EINTR included).
long HostCopyRange(int from, int to, std::size_t n, int &err);
// True for the error of a host that cannot copy between these files inside itself.
bool CopyUnsupported(int err);
// Writes all the bytes as far as the descriptor takes them, without a word on failure.
void WriteAllToHost(int fd, std::string_view bytes);

enum class HostSeekFrom : uint8_t { Start, Current, End };
// Moves the position: pos is the new one; -1 with err.
long long HostSeek(int fd, long long offset, HostSeekFrom from, int &err);
// Sets the end of the file at its position.
int HostTruncateHere(int fd);
// Everything written through the descriptor reaches the medium (0 for devices and pipes,
// which have nothing to commit).
int HostCommit(int fd);
// Starts the written bytes of the stretch on their way to the medium, without waiting.
void HostStartWriteback(int fd, uint64_t offset, uint64_t length);
int HostFchmod(int fd, mode_t mode);
// Sets the last-access and last-write times.
int HostSetTimes(int fd, std::time_t t);
// The local time of a host time; false when the host cannot give it.
bool HostLocalTime(std::time_t t, std::tm &tm);

// True when the descriptor is a terminal.
bool IsHostTerminal(int fd);

} // namespace platform
