// Host child processes: posix_spawn with the standard descriptors put in place, every
// other descriptor closed, signal dispositions reset and the mask emptied.
#include "platform/host_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{

namespace
{

struct Argv {
	std::vector<std::string> storage;
	std::vector<char *> pointers;

	explicit Argv(std::vector<std::string> strings) : storage(std::move(strings))
	{
		for (std::string &s : storage) {
			pointers.push_back(s.data());
		}
		pointers.push_back(nullptr);
	}
	char **get() { return pointers.data(); }
};

std::vector<std::string> ArgumentsOf(const HostRun &run)
{
	std::vector<std::string> all;
	all.push_back(run.program);
	all.insert(all.end(), run.arguments.begin(), run.arguments.end());
	return all;
}

// A descriptor that may be -1 (not open) gives the host's null device.
int OpenNullIfMissing(int fd, int std_fd, int &opened)
{
	if (fd >= 0) {
		return fd;
	}
	opened = ::open("/dev/null", std_fd == 0 ? O_RDONLY : O_WRONLY | O_CLOEXEC);
	return opened;
}

} // namespace

int StartErrorOf(int host_errno)
{
	switch (host_errno) {
	case ENOENT:
		return 2;
	case ENOTDIR:
		return 3;
	case EACCES:
	case EPERM:
	case EISDIR:
	case ETXTBSY:
		return 5;
	case ENOMEM:
	case E2BIG:
	case EAGAIN:
		return 8;
	case ENOEXEC:
	case ELIBBAD:
		return 11;
	default:
		return 31; // general failure
	}
}

HostOutcome RunHostProgram(const HostRun &run)
{
	std::array<int, 3> opened{-1, -1, -1};
	std::array<int, 3> fds{};
	for (std::size_t i = 0; i < 3; ++i) {
		fds[i] = OpenNullIfMissing(run.std_fds[i], static_cast<int>(i), opened[i]);
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Through a high descriptor first, so that putting one standard descriptor in place
	// never overwrites another that is still to be moved; then everything above 2 closes.
	for (std::size_t i = 0; i < 3; ++i) {
		posix_spawn_file_actions_adddup2(&actions, fds[i], 100 + static_cast<int>(i));
	}
	for (int i = 0; i < 3; ++i) {
		posix_spawn_file_actions_adddup2(&actions, 100 + i, i);
	}
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	if (!run.directory.empty()) {
		posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
	}
	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	sigset_t all;
	sigfillset(&all);
	sigset_t none;
	sigemptyset(&none);
	posix_spawnattr_setsigdefault(&attr, &all);
	posix_spawnattr_setsigmask(&attr, &none);
	posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	// The interrupt is the child's while it runs.
	struct sigaction ignore {
	};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	struct sigaction previous {
	};
	::sigaction(SIGINT, &ignore, &previous);

	Argv argv(ArgumentsOf(run));
	Argv envp(run.environment);
	pid_t pid = -1;
	const int rc =
	    ::posix_spawn(&pid, run.program.c_str(), &actions, &attr, argv.get(), envp.get());
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	for (int fd : opened) {
		if (fd >= 0) {
			::close(fd);
		}
	}

	HostOutcome outcome;
	if (rc != 0) {
		outcome.how = HostEnd::NotStarted;
		outcome.code = StartErrorOf(rc);
	} else {
		int status = 0;
		while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		if (WIFEXITED(status)) {
			outcome.how = HostEnd::Exited;
			outcome.code = WEXITSTATUS(status);
		} else {
			outcome.code = WTERMSIG(status);
			outcome.how =
			    outcome.code == SIGINT ? HostEnd::Interrupted : HostEnd::Signalled;
		}
	}
	::sigaction(SIGINT, &previous, nullptr);
	return outcome;
}

} // namespace platform
