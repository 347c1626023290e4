/*
 * Wraps the host's file calls so that callers need not read errno themselves. Plain operations
 * return 0 or the errno; those that yield a count or a position return it and set err on success
 * as well as failure. A HostOpening becomes open flags through FlagsOf, which HostOpen uses to
 * open the file and KeepIfRegular uses again to reset its status flags. The yes-or-no tests and
 * the functions returning a string drop the reason for a failure.
 */
#include "platform/host/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Reads errno only after a failure, because a successful call may leave an old value there.
int Done(int result)
{
	return result == 0 ? 0 : errno;
}

int FlagsOf(HostAccess access)
{
	switch (access) {
	case HostAccess::Read:
		return O_RDONLY;
	case HostAccess::Write:
		return O_WRONLY;
	case HostAccess::ReadWrite:
		break;
	}
	return O_RDWR;
}

// Close-on-exec is always set, so a program started later does not inherit the descriptor.
int FlagsOf(const HostOpening &how)
{
	return FlagsOf(how.access) | O_CLOEXEC | (how.create ? O_CREAT : 0) |
	       (how.exclusive ? O_EXCL : 0) | (how.truncate ? O_TRUNC : 0) |
	       (how.no_follow ? O_NOFOLLOW : 0) | (how.non_blocking ? O_NONBLOCK : 0);
}

} // namespace

int HostStat(const std::string &path, struct stat &st)
{
	return Done(::stat(path.c_str(), &st));
}

int HostLstat(const std::string &path, struct stat &st)
{
	return Done(::lstat(path.c_str(), &st));
}

int HostFstat(int fd, struct stat &st)
{
	return Done(::fstat(fd, &st));
}

// Looks at the entry itself, so a link whose target is gone still counts as existing.
bool HostEntryExists(const std::string &path)
{
	struct stat st {
	};
	return ::lstat(path.c_str(), &st) == 0;
}

bool IsHostDirectory(const std::string &path)
{
	struct stat st {
	};
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False means the directory could not be opened; stopping early through the callback still gives
// true. The names include "." and "..", and each pointer is good only during its call.
bool ForEachHostName(const std::string &dir, const std::function<bool(const char *name)> &each)
{
	std::unique_ptr<DIR, int (*)(DIR *)> d(::opendir(dir.c_str()), &::closedir);
	if (!d) {
		return false;
	}
	while (const dirent *e = ::readdir(d.get())) {
		if (!each(e->d_name)) {
			break;
		}
	}
	return true;
}

int HostMakeDirectory(const std::string &path)
{
	return Done(::mkdir(path.c_str(), 0777));
}

int MakeHostDirectories(const std::string &path)
{
	// Starting at 1 skips a leading slash: "/a/b" makes "/a" at i = 2, then "/a/b" at i = 4.
	// Levels that exist are passed over.
	for (std::size_t i = 1; i <= path.size(); ++i) {
		if (i == path.size() || path[i] == '/') {
			const std::string level = path.substr(0, i);
			if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
				return errno;
			}
		}
	}
	return 0;
}

int HostRemoveDirectory(const std::string &path)
{
	return Done(::rmdir(path.c_str()));
}

int HostUnlink(const std::string &path)
{
	return Done(::unlink(path.c_str()));
}

int HostRename(const std::string &from, const std::string &to)
{
	return Done(std::rename(from.c_str(), to.c_str()));
}

int HostChmod(const std::string &path, mode_t mode)
{
	return Done(::chmod(path.c_str(), mode));
}

int HostChangeDirectory(const std::string &path)
{
	return Done(::chdir(path.c_str()));
}

// On failure dir keeps its old value.
int ReadHostCurrentDirectory(std::string &dir)
{
	char buf[PATH_MAX];
	if (!::getcwd(buf, sizeof buf)) {
		return errno;
	}
	dir = buf;
	return 0;
}

std::string HostCurrentDirectory()
{
	std::string dir;
	return ReadHostCurrentDirectory(dir) == 0 ? dir : std::string();
}

std::string HostRealPath(const std::string &path)
{
	char buf[PATH_MAX];
	return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string HostAttribute(const std::string &path, const char *name)
{
	char text[64];
	// A value over 63 bytes makes the call fail, so it reads as empty, just like a missing
	// attribute.
	const ssize_t n = ::getxattr(path.c_str(), name, text, sizeof text - 1);
	return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// An open descriptor takes precedence over the path. Failure goes unreported, as a file system may
// not support attributes.
void SetHostAttribute(const std::string &path, int fd, const char *name, std::string_view value)
{
	if (fd >= 0) {
		::fsetxattr(fd, name, value.data(), value.size(), 0);
	} else {
		::setxattr(path.c_str(), name, value.data(), value.size(), 0);
	}
}

void RemoveHostAttribute(const std::string &path, int fd, const char *name)
{
	if (fd >= 0) {
		::fremovexattr(fd, name);
	} else {
		::removexattr(path.c_str(), name);
	}
}

int HostOpen(const std::string &path, const HostOpening &how, int &fd)
{
	// The mode matters only when a file may be created; the umask still takes bits from 0666.
	fd = how.create ? ::open(path.c_str(), FlagsOf(how), 0666) : ::open(path.c_str(), FlagsOf(how));
	return fd < 0 ? errno : 0;
}

int HostOpenNull(HostAccess access, int &fd)
{
	fd = ::open("/dev/null", FlagsOf(access) | O_CLOEXEC);
	return fd < 0 ? errno : 0;
}

// Tests the open descriptor, not the path, so the answer holds even if the name is replaced
// meanwhile. Opening with non_blocking lets a FIFO get this far without waiting; a regular file
// goes on without that flag.
bool KeepIfRegular(int fd, const HostOpening &how)
{
	struct stat st {
	};
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		::close(fd);
		return false;
	}
	// F_SETFL takes only the status flags of these.
	return ::fcntl(fd, F_SETFL, FlagsOf(how) & ~O_NONBLOCK) == 0;
}

int HostClose(int fd)
{
	// Linux has released the descriptor even when close reports EINTR, so a retry could close
	// another file that got the same number.
	return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

// Only an interrupted read is repeated. The count may be short, and 0 with err 0 is the end of the
// file.
long HostRead(int fd, void *bytes, std::size_t n, int &err)
{
	for (;;) {
		const ssize_t got = ::read(fd, bytes, n);
		if (got >= 0 || errno != EINTR) {
			err = got < 0 ? errno : 0;
			return got;
		}
	}
}

// Makes a single attempt: the count may be below n, and EINTR is passed back in err.
long HostWrite(int fd, const void *bytes, std::size_t n, int &err)
{
	const ssize_t put = ::write(fd, bytes, n);
	err = put < 0 ? errno : 0;
	return put;
}

long HostCopyRange(int from, int to, std::size_t n, int &err)
{
	// The null offsets make both descriptors' own positions advance by the bytes copied.
	const ssize_t put = ::copy_file_range(from, nullptr, to, nullptr, n, 0);
	err = put < 0 ? errno : 0;
	return put;
}

// These errors concern the copying call or this pair of files, so ordinary reads and writes may
// still succeed.
bool CopyUnsupported(int err)
{
	return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

void WriteAllToHost(int fd, std::string_view bytes)
{
	std::size_t done = 0;
	while (done < bytes.size()) {
		const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if (n <= 0) {
			return;
		}
		// After a short write the rest follows: if 4 of 10 bytes went out, the next call offers 6.
		done += static_cast<std::size_t>(n);
	}
}

long long HostSeek(int fd, long long offset, HostSeekFrom from, int &err)
{
	const int whence = from == HostSeekFrom::Start     ? SEEK_SET
	                   : from == HostSeekFrom::Current ? SEEK_CUR
	                                                   : SEEK_END;
	const off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
	err = pos < 0 ? errno : 0;
	return pos;
}

int HostTruncateHere(int fd)
{
	// The file ends at the current position, growing if that lies beyond its end; a pipe has no
	// position and returns the errno.
	const off_t pos = ::lseek(fd, 0, SEEK_CUR);
	return pos < 0 || ::ftruncate(fd, pos) != 0 ? errno : 0;
}

// Syncs the data and the size needed to read it back, but may leave timestamps unwritten.
int HostCommit(int fd)
{
	while (::fdatasync(fd) != 0) {
		if (errno == EINTR) {
			continue;
		}
		// Devices and pipes have nothing to commit.
		return errno == EINVAL || errno == EROFS ? 0 : errno;
	}
	return 0;
}

void HostStartWriteback(int fd, uint64_t offset, uint64_t length)
{
	// Asynchronous: the pages are queued for writing, the call does not wait for them.
	::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
	                  SYNC_FILE_RANGE_WRITE);
}

int HostFchmod(int fd, mode_t mode)
{
	return Done(::fchmod(fd, mode));
}

int HostSetTimes(int fd, std::time_t t)
{
	struct timespec times[2];
	times[0].tv_sec = t;
	times[0].tv_nsec = 0;
	// Access and modification times are set alike, to whole seconds.
	times[1] = times[0];
	return Done(::futimens(fd, times));
}

bool HostLocalTime(std::time_t t, std::tm &tm)
{
	return ::localtime_r(&t, &tm) != nullptr;
}

bool IsHostTerminal(int fd)
{
	return ::isatty(fd) == 1;
}

} // namespace platform
