// The run log's host file: O_APPEND makes each write land whole at the end, whoever else
// appends; O_NONBLOCK keeps a FIFO without a reader from blocking the open, and fstat
// refuses whatever is not a regular file.
#include "platform/host/log_file.h"

#include "platform/host/write_limit.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

int log_fd = -1;

LogFault FaultOf(int err)
{
	switch (LimitOf(err)) {
	case WriteLimit::DiskFull:
		return LogFault::DiskFull;
	case WriteLimit::Quota:
		return LogFault::Quota;
	case WriteLimit::SizeLimit:
		return LogFault::SizeLimit;
	case WriteLimit::None:
		break;
	}
	switch (err) {
	case EISDIR:
	case ENXIO:
	case ENODEV:
	case ELOOP:
		return LogFault::NotRegular;
	case EACCES:
	case EPERM:
	case EROFS:
	case ETXTBSY:
		return LogFault::NoPermission;
	case ENOENT:
	case ENOTDIR:
		return LogFault::NoDirectory;
	default:
		break;
	}
	return LogFault::Other;
}

// Opens the name for appending; the descriptor, or -1 with the fault.
int OpenAppend(const std::string &host_path, LogFault &fault)
{
	const int fd =
	    ::open(host_path.c_str(),
	           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
	if (fd < 0) {
		fault = FaultOf(errno);
		return -1;
	}
	struct stat st {
	};
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		::close(fd);
		fault = LogFault::NotRegular;
		return -1;
	}
	// A read-only file is not written, also when the program runs as root: DOS would
	// refuse it.
	if ((st.st_mode & S_IWUSR) == 0) {
		::close(fd);
		fault = LogFault::NoPermission;
		return -1;
	}
	fault = LogFault::None;
	return fd;
}

// True when the name still holds the file open at fd.
bool NameHolds(const std::string &host_path, int fd)
{
	struct stat by_name {
	};
	struct stat by_fd {
	};
	return ::stat(host_path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
	       by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

} // namespace

LogFault OpenLog(const std::string &host_path, const std::string &old_path, uint64_t rotate_bytes)
{
	CloseLog();
	LogFault fault = LogFault::None;
	// A run that finds the name renamed under it by another opens it afresh; a few rounds
	// are more than two runs starting together can need.
	for (int round = 0; round < 4; ++round) {
		const int fd = OpenAppend(host_path, fault);
		if (fd < 0) {
			return fault;
		}
		if (rotate_bytes == 0) {
			log_fd = fd;
			return LogFault::None;
		}
		::flock(fd, LOCK_EX);
		struct stat st {
		};
		if (!NameHolds(host_path, fd)) {
			::flock(fd, LOCK_UN);
			::close(fd);
			continue;
		}
		if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > rotate_bytes &&
		    ::rename(host_path.c_str(), old_path.c_str()) == 0) {
			// The new file is created before the old one is let go, so a run waiting
			// on the old one finds the name taken by the new one.
			const int fresh = OpenAppend(host_path, fault);
			::flock(fd, LOCK_UN);
			::close(fd);
			if (fresh < 0) {
				return fault;
			}
			log_fd = fresh;
			return LogFault::None;
		}
		::flock(fd, LOCK_UN);
		log_fd = fd;
		return LogFault::None;
	}
	return LogFault::Other;
}

bool LogIsOpen()
{
	return log_fd >= 0;
}

LogFault AppendLog(std::string_view line)
{
	if (log_fd < 0) {
		return LogFault::Other;
	}
	ssize_t n = -1;
	do {
		n = ::write(log_fd, line.data(), line.size());
	} while (n < 0 && errno == EINTR);
	if (n == static_cast<ssize_t>(line.size())) {
		return LogFault::None;
	}
	// A short write stored part of the line: the disk filled up under it.
	const LogFault fault = n < 0 ? FaultOf(errno) : LogFault::DiskFull;
	CloseLog();
	return fault;
}

void CloseLog()
{
	if (log_fd >= 0) {
		::close(log_fd);
		log_fd = -1;
	}
}

std::string LogStamp()
{
	static constexpr const char *Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	const std::time_t now = std::time(nullptr);
	std::tm local{};
	::localtime_r(&now, &local);
	char text[32];
	std::snprintf(text, sizeof text, "%02d %s %02d:%02d:%02d", local.tm_mday,
	              Months[local.tm_mon % 12], local.tm_hour, local.tm_min, local.tm_sec);
	return text;
}

long ProcessId()
{
	// Asked once: only the program itself writes the log, never a child it starts.
	static const long pid = static_cast<long>(::getpid());
	return pid;
}

} // namespace platform
