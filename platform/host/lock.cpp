// The run lock: a host descriptor of its own (close-on-exec, so that no child holds the
// lock on after the program), never a DOS handle of the program.
#include "platform/host/lock.h"

#include "platform/host/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

int held_fd = -1;
bool (*wait_ends)() = nullptr;

// The process id written in the file; the holder may be writing it just now.
long HolderOf(int fd)
{
	for (int attempt = 0; attempt < 5; ++attempt) {
		char text[24] = {};
		const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
		if (n > 0) {
			return std::strtol(text, nullptr, 10);
		}
		const timespec pause{0, 20 * 1000 * 1000};
		::nanosleep(&pause, nullptr);
	}
	return 0;
}

// Writes over what the last holder left and cuts the file only when that was longer: a
// truncation is a journal transaction of its own on most disks, and a reader takes the
// digits up to the line end either way.
void WriteHolder(int fd)
{
	const std::string text = std::to_string(::getpid()) + "\n";
	const auto length = static_cast<off_t>(text.size());
	if (::pwrite(fd, text.data(), text.size(), 0) != length) {
		return;
	}
	struct stat st {
	};
	if (::fstat(fd, &st) == 0 && st.st_size > length) {
		(void)!::ftruncate(fd, length);
	}
}

int OpenLockFile(const std::string &host)
{
	struct stat st {
	};
	if (::lstat(host.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))) {
		return -1;
	}
	return ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

} // namespace

void SetLockWaitEnd(bool (*ends_wait)())
{
	wait_ends = ends_wait;
}

RunLock LockHostFile(const std::string &host_path, uint32_t wait_seconds)
{
	RunLock lock;
	const int fd = OpenLockFile(host_path);
	if (fd < 0) {
		return lock;
	}
	const int64_t deadline_ms = MonotonicMs() + int64_t{wait_seconds} * 1000;
	while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		const int err = errno;
		// A Ctrl-Break ends the wait; the program ends at its next console output.
		if ((err != EWOULDBLOCK && err != EINTR) || MonotonicMs() >= deadline_ms ||
		    (wait_ends && wait_ends())) {
			lock.state = err == EWOULDBLOCK ? LockState::Busy : LockState::CannotCreate;
			lock.holder_pid = lock.state == LockState::Busy ? HolderOf(fd) : 0;
			::close(fd);
			return lock;
		}
		const timespec pause{0, 100 * 1000 * 1000};
		::nanosleep(&pause, nullptr);
	}
	WriteHolder(fd);
	if (held_fd >= 0) {
		::close(held_fd);
	}
	held_fd = fd;
	lock.state = LockState::Taken;
	return lock;
}

} // namespace platform
