// Host child processes: vfork and exec with the standard descriptors put in place, every
// other descriptor closed, every signal disposition reset and the mask emptied.
#include "platform/host/process.h"

#include "platform/host/child_output.h"
#include "platform/host/supervise.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// A descriptor that may be -1 (not open) gives the host's null device; so does the
// program's own standard input or a terminal as a supervised child's input.
int OpenNullIfMissing(int fd, int std_fd, int &opened)
{
	const bool no_terminal_input =
	    std_fd == 0 && Supervision().enabled && (fd == 0 || (fd > 0 && ::isatty(fd)));
	if (fd >= 0 && !no_terminal_input) {
		return fd;
	}
	opened = ::open("/dev/null", (std_fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
	return opened;
}

// What a start hands the exec: the standard descriptors (the null device opened for any
// missing), the argument and environment vectors.
struct StartParts {
	std::array<int, 3> opened{-1, -1, -1}; // null-device descriptors to close afterwards
	std::array<int, 3> fds{};
	Argv argv;
	Argv envp;

	explicit StartParts(const HostRun &run) : argv(ArgumentsOf(run)), envp(run.environment)
	{
		for (std::size_t i = 0; i < 3; ++i) {
			fds[i] = OpenNullIfMissing(run.std_fds[i], static_cast<int>(i), opened[i]);
		}
	}
	void CloseOpened()
	{
		for (int &fd : opened) {
			if (fd >= 0) {
				::close(fd);
				fd = -1;
			}
		}
	}
};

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

// The C library keeps two signals (32 and 33) for itself and refuses to set them, so one
// the program was started with ignored (GNU make starts its commands so) would stay
// ignored in the child: the kernel is asked directly, for their default. System calls
// only, for a vfork child.
void ResetLibrarySignals()
{
#if defined(__x86_64__) || defined(__aarch64__)
	// The kernel's own record: handler, flags, restorer, mask.
	struct KernelAction {
		void (*handler)(int);
		unsigned long flags;
		void (*restorer)();
		uint64_t mask;
	} dfl{SIG_DFL, 0, nullptr, 0};
	for (int sig = 32; sig <= 33; ++sig) {
		::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
	}
#endif
}

// Puts the standard descriptors in place and execs, as the last steps of a start: system
// calls only, so that a vfork child may take them. The standard descriptors go through new
// high numbers first, so that putting one in place never overwrites another still to be
// moved (and none keeps close-on-exec); everything above 2 is closed by the exec; every
// signal gets its default and the mask is emptied last. The signals the C library keeps
// for itself are handled, not ignored, in the program, so the exec gives them their
// default too (posix_spawn would leave them ignored). Returns the errno of the failure.
int ExecWithStandardFds(const std::array<int, 3> &fds, const char *directory, const char *program,
                        char **argv, char **envp)
{
	std::array<int, 3> high{};
	for (std::size_t i = 0; i < 3; ++i) {
		high[i] = ::fcntl(fds[i], F_DUPFD, 100);
		if (high[i] < 0) {
			return errno;
		}
	}
	for (int i = 0; i < 3; ++i) {
		if (::dup2(high[static_cast<std::size_t>(i)], i) < 0) {
			return errno;
		}
	}
	if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
		return errno;
	}
	if (directory[0] != '\0' && ::chdir(directory) != 0) {
		return errno;
	}
	struct sigaction dfl {
	};
	dfl.sa_handler = SIG_DFL;
	sigemptyset(&dfl.sa_mask);
	for (int sig = 1; sig < NSIG; ++sig) {
		// SIGKILL and SIGSTOP refuse; so does the library for its own two.
		::sigaction(sig, &dfl, nullptr);
	}
	ResetLibrarySignals();
	sigset_t none;
	sigemptyset(&none);
	::sigprocmask(SIG_SETMASK, &none, nullptr);
	::execve(program, argv, envp);
	return errno;
}

// In the child, which shares the program's memory until it execs (vfork, as posix_spawn
// does it): the child dies with the program (a killed program leaves no child running
// on), and a supervised child starts a session of its own. A failure is left in
// start_error.
[[noreturn]] void StartInChild(const std::array<int, 3> &fds, const char *directory,
                               const char *program, char **argv, char **envp, pid_t parent,
                               bool own_session, volatile int *start_error)
{
	int err = 0;
	if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
		err = ESRCH;
	}
	if (err == 0 && own_session && ::setsid() < 0) {
		err = errno;
	}
	if (err == 0) {
		err = ExecWithStandardFds(fds, directory, program, argv, envp);
	}
	*start_error = err;
	::_exit(127);
}

HostOutcome OutcomeOfStatus(int status)
{
	HostOutcome outcome;
	if (WIFEXITED(status)) {
		outcome.how = HostEnd::Exited;
		outcome.code = WEXITSTATUS(status);
	} else {
		outcome.code = WTERMSIG(status);
		outcome.how = outcome.code == SIGINT ? HostEnd::Interrupted : HostEnd::Signalled;
	}
	return outcome;
}

HostOutcome RunHostProgram(const HostRun &run)
{
	StartParts parts(run);
	internal::ChildOutputTee tee(parts.fds);

	// The interrupt is the child's while it runs; a supervised child is in a session of
	// its own, and the program takes the signals and passes them on itself.
	const bool supervised = Supervision().enabled;
	struct sigaction ignore {
	};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	struct sigaction previous {
	};
	if (!supervised) {
		::sigaction(SIGINT, &ignore, &previous);
	}

	// No handler of the program may run in the child while it shares the memory: every
	// signal waits until the child has its defaults or the program is on its own again.
	sigset_t all;
	sigfillset(&all);
	sigset_t mask;
	::sigprocmask(SIG_SETMASK, &all, &mask);
	volatile int start_error = 0;
	const pid_t parent = ::getpid();
	const pid_t pid = ::vfork();
	if (pid == 0) {
		StartInChild(parts.fds, run.directory.c_str(), run.program.c_str(),
		             parts.argv.get(), parts.envp.get(), parent, supervised, &start_error);
	}
	if (pid < 0) {
		start_error = errno;
	}
	tee.Start();
	// An unsupervised child (the command interpreter's program) has the termination
	// signals its group got to itself: the program acts on them once the child has
	// ended, so that a program cleaning up on SIGTERM is not killed with its parent.
	sigset_t while_child = mask;
	if (supervised) {
		internal::AddWatchedSignals(while_child);
	} else {
		sigaddset(&while_child, SIGTERM);
		sigaddset(&while_child, SIGHUP);
	}
	::sigprocmask(SIG_SETMASK, &while_child, nullptr);

	HostOutcome outcome;
	parts.CloseOpened();

	if (pid > 0 && start_error == 0 && run.while_running) {
		run.while_running();
	}
	if (start_error != 0) {
		int status = 0;
		while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		outcome.how = HostEnd::NotStarted;
		outcome.code = StartErrorOf(start_error);
	} else if (supervised) {
		outcome = internal::WaitSupervised(pid);
	} else {
		int status = 0;
		while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		outcome = OutcomeOfStatus(status);
	}
	tee.Finish();
	if (supervised) {
		// After a termination signal they stay held back: the program is ending.
		::sigprocmask(SIG_SETMASK, StopSignal() != 0 ? &while_child : &mask, nullptr);
	} else {
		::sigaction(SIGINT, &previous, nullptr);
		::sigprocmask(SIG_SETMASK, &mask, nullptr);
	}
	return outcome;
}

int ReplaceWithHostProgram(const HostRun &run)
{
	StartParts parts(run);
	// The signals wait while the dispositions change; the exec's empty mask lets them in.
	sigset_t all;
	sigfillset(&all);
	sigset_t mask;
	::sigprocmask(SIG_SETMASK, &all, &mask);
	const int err = ExecWithStandardFds(parts.fds, run.directory.c_str(), run.program.c_str(),
	                                    parts.argv.get(), parts.envp.get());
	// Still here: the descriptors 0 to 2 may have moved, and the program ends soon after.
	::sigprocmask(SIG_SETMASK, &mask, nullptr);
	parts.CloseOpened();
	return StartErrorOf(err);
}

} // namespace platform
