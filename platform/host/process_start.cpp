#include "platform/host/process_start.h"

#include "platform/host/termination.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace platform
{

namespace
{

void (*interrupt_handler)() = nullptr;

void OnInterrupt(int)
{
	interrupt_handler();
}

void OnBrokenPipe(int) {}

} // namespace

void OpenClosedStandardDescriptors()
{
	for (int fd = 0; fd < 3; ++fd) {
		if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
			continue;
		}
		const int opened = ::open("/dev/null", O_RDWR);
		if (opened >= 0 && opened != fd) {
			::dup2(opened, fd);
			::close(opened);
		}
	}
}

std::string ExecutableDirectory()
{
	char buf[PATH_MAX];
	const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
	if (n <= 0) {
		return {};
	}
	const std::string exe(buf, static_cast<std::size_t>(n));
	const std::size_t slash = exe.rfind('/');
	return slash == 0 ? "/" : exe.substr(0, slash);
}

std::vector<std::string> HostEnvironmentEntries()
{
	std::vector<std::string> entries;
	for (char **e = environ; e && *e; ++e) {
		entries.emplace_back(*e);
	}
	return entries;
}

bool HostMayExecute(const std::string &path)
{
	return ::access(path.c_str(), X_OK) == 0;
}

void InstallStartSignals(void (*on_interrupt)())
{
	// A capped file size must give short writes (a full disk), not end the program.
	std::signal(SIGXFSZ, SIG_IGN);
	// A SIGCHLD ignored by whoever started the program (an exec keeps that) would have the
	// kernel reap every child unseen: its wait would find no child and no status.
	std::signal(SIGCHLD, SIG_DFL);
	struct sigaction sa {
	};
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	if (on_interrupt) {
		interrupt_handler = on_interrupt;
		sa.sa_handler = &OnInterrupt;
		::sigaction(SIGINT, &sa, nullptr);
	}
	// A console or report nobody reads (a pager that has quit) fails the write instead of
	// killing the run halfway. Caught rather than ignored, so that children start with the
	// default.
	sa.sa_handler = &OnBrokenPipe;
	::sigaction(SIGPIPE, &sa, nullptr);
	InstallTerminationHandlers();
}

} // namespace platform
