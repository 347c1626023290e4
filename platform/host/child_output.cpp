// The pipes between a child and the program's standard output and error, and the thread
// that empties them.
#include "platform/host/child_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{

bool keeping = false;
OutputTail kept;

constexpr std::size_t ChunkBytes = 65536;

bool SameFile(int a, int b)
{
	struct stat sa {
	}, sb{};
	return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
	       sa.st_ino == sb.st_ino;
}

// How long the passing on waits, once the child has ended, for a destination that takes
// nothing: a reader that has stopped reading must not keep the run from ending.
constexpr int EndedWaitMs = 1000;

// Writes all of the bytes, a pipe's worth at a time and only once the destination takes
// it, so that no write waits on a destination that has stopped reading; false when the
// destination fails, or takes nothing for a while once `stop` is readable (the child has
// ended, or the run is ending).
bool WriteAll(int fd, int stop, const char *bytes, std::size_t size)
{
	bool stopped = false;
	while (size > 0) {
		pollfd p[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
		const int ready = ::poll(p, stopped ? 1 : 2, stopped ? EndedWaitMs : -1);
		if (ready < 0) {
			if (errno == EINTR) {
				continue;
			}
			return false;
		}
		if ((p[0].revents & (POLLERR | POLLNVAL)) != 0 || (stopped && ready == 0)) {
			return false;
		}
		if ((p[0].revents & (POLLOUT | POLLHUP)) == 0) {
			stopped = stopped || p[1].revents != 0;
			continue;
		}
		const std::size_t most = size < PIPE_BUF ? size : PIPE_BUF;
		const ssize_t n = ::write(fd, bytes, most);
		if (n > 0) {
			bytes += n;
			size -= static_cast<std::size_t>(n);
		} else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
			return false;
		}
	}
	return true;
}

void CloseFd(int &fd)
{
	if (fd >= 0) {
		::close(fd);
		fd = -1;
	}
}

} // namespace

void KeepChildOutput(bool on)
{
	keeping = on;
	if (on) {
		kept.Clear();
	}
}

const OutputTail &KeptChildOutput()
{
	return kept;
}

namespace internal
{

ChildOutputTee::ChildOutputTee(std::array<int, 3> &fds)
{
	if (!keeping) {
		return;
	}
	bool through[3] = {false, false, false};
	for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
		through[i] = (fds[i] == 1 || fds[i] == 2) && ::isatty(fds[i]) == 0;
	}
	const bool one_pipe = through[1] && through[2] && SameFile(fds[1], fds[2]);
	std::size_t used = 0;
	for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
		if (!through[i] || (one_pipe && i == 2)) {
			continue;
		}
		int p[2];
		if (::pipe2(p, O_CLOEXEC) != 0) {
			continue;
		}
		Stream &s = streams_[used++];
		s.read_fd = p[0];
		s.write_fd = p[1];
		s.destination = fds[i];
		fds[i] = p[1];
		if (one_pipe) {
			fds[2] = p[1];
		}
	}
	if (used == 0) {
		return;
	}
	int stop[2];
	if (::pipe2(stop, O_CLOEXEC) == 0) {
		stop_read_ = stop[0];
		stop_write_ = stop[1];
		// The thread starts with every signal held back and keeps them so: the signals
		// are the program's main thread's to take.
		sigset_t all, mask;
		sigfillset(&all);
		::pthread_sigmask(SIG_SETMASK, &all, &mask);
		try {
			pump_ = std::thread([this] { Pump(); });
		} catch (const std::system_error &) {
		}
		::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
		if (pump_.joinable()) {
			return;
		}
	}
	// Without the thread, or the means to end it, the child writes where it would have.
	for (Stream &s : streams_) {
		for (int &fd : fds) {
			if (s.write_fd >= 0 && fd == s.write_fd) {
				fd = s.destination;
			}
		}
		CloseFd(s.read_fd);
		CloseFd(s.write_fd);
	}
	CloseFd(stop_read_);
	CloseFd(stop_write_);
}

ChildOutputTee::~ChildOutputTee()
{
	Finish();
}

void ChildOutputTee::Start()
{
	for (Stream &s : streams_) {
		CloseFd(s.write_fd);
	}
}

void ChildOutputTee::Finish()
{
	for (Stream &s : streams_) {
		CloseFd(s.write_fd);
	}
	CloseFd(stop_write_);
	if (pump_.joinable()) {
		pump_.join();
	}
	for (Stream &s : streams_) {
		CloseFd(s.read_fd);
	}
	CloseFd(stop_read_);
}

void ChildOutputTee::Pump()
{
	std::vector<char> buffer(ChunkBytes);
	char *const chunk = buffer.data();
	// Passes on one read of at most `most` bytes: the number read, 0 at the stream's end.
	auto pass = [this, chunk](Stream &s, std::size_t most) -> std::size_t {
		ssize_t n = 0;
		do {
			n = ::read(s.read_fd, chunk, most);
		} while (n < 0 && errno == EINTR);
		if (n <= 0) {
			return 0;
		}
		const auto size = static_cast<std::size_t>(n);
		if (s.destination >= 0 && !WriteAll(s.destination, stop_read_, chunk, size)) {
			s.destination = -1;
		}
		kept.Feed(std::string_view(chunk, size));
		return size;
	};
	bool open[2] = {streams_[0].read_fd >= 0, streams_[1].read_fd >= 0};
	while (open[0] || open[1]) {
		pollfd p[3] = {{open[0] ? streams_[0].read_fd : -1, POLLIN, 0},
		               {open[1] ? streams_[1].read_fd : -1, POLLIN, 0},
		               {stop_read_, POLLIN, 0}};
		if (::poll(p, 3, -1) < 0) {
			if (errno == EINTR) {
				continue;
			}
			break;
		}
		for (std::size_t i = 0; i < 2; ++i) {
			if (open[i] && (p[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
				open[i] = pass(streams_[i], ChunkBytes) > 0;
			}
		}
		if (p[2].revents != 0) {
			break;
		}
	}
	// The child has ended: what it wrote is in the pipes, and only that much is taken, so
	// that a process it left behind that writes on cannot keep the program here.
	for (std::size_t i = 0; i < 2; ++i) {
		int waiting = 0;
		if (!open[i] || ::ioctl(streams_[i].read_fd, FIONREAD, &waiting) != 0) {
			continue;
		}
		for (auto left = static_cast<std::size_t>(waiting); left > 0;) {
			const std::size_t n = pass(streams_[i], left < ChunkBytes ? left : ChunkBytes);
			if (n == 0) {
				break;
			}
			left -= n < left ? n : left;
		}
	}
}

} // namespace internal

} // namespace platform
