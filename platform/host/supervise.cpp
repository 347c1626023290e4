// The wait for a supervised child: signals are taken synchronously (sigtimedwait) while
// they are held back, so that nothing runs in a handler; the child is seen to end without
// being reaped (WNOWAIT), so that its group keeps its number until what is left in it has
// been killed. A child ended by the timeout, SIGTERM or SIGHUP leaves the rest of its
// grace time to what is left in its group, since a wrapper script that leads it may end
// at once while the program it started still cleans up.
#include "platform/host/supervise.h"

#include "platform/host/clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/wait.h>

namespace platform
{
namespace
{

ChildSupervision supervision;
bool last_timed_out = false;
int stop_signal = 0;

constexpr int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

bool HasEnded(pid_t pid)
{
	siginfo_t info{};
	return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
	       info.si_pid == pid;
}

bool IsTermination(int sig)
{
	for (const int t : TerminationSignals) {
		if (sig == t) {
			return true;
		}
	}
	return false;
}

// Waits until the child has ended (true) or the deadline (-1: none) has passed (false).
// A termination signal that comes meanwhile is passed to the child's group and kept;
// the first one ends the wait at once when stop_on_signal is set.
bool WaitUntil(pid_t pid, int64_t deadline_ms, bool stop_on_signal)
{
	sigset_t watched;
	sigemptyset(&watched);
	internal::AddWatchedSignals(watched);
	for (;;) {
		if (HasEnded(pid)) {
			return true;
		}
		int64_t slice_ms = 1000;
		if (deadline_ms >= 0) {
			const int64_t left = deadline_ms - MonotonicMs();
			if (left <= 0) {
				return false;
			}
			slice_ms = left < slice_ms ? left : slice_ms;
		}
		const timespec slice{static_cast<time_t>(slice_ms / 1000),
		                     static_cast<long>(slice_ms % 1000) * 1000000};
		const int sig = ::sigtimedwait(&watched, nullptr, &slice);
		if (sig > 0 && IsTermination(sig)) {
			::kill(-pid, sig);
			const bool first = stop_signal == 0;
			if (first) {
				stop_signal = sig;
			}
			if (first && stop_on_signal) {
				return false;
			}
		}
	}
}

// True when a process of the group pgid lives (a zombie does not count), read from
// /proc; false when none does or the host has no /proc to tell.
bool GroupHasLiveMember(pid_t pgid)
{
	DIR *proc = ::opendir("/proc");
	if (proc == nullptr) {
		return false;
	}
	bool found = false;
	while (!found) {
		const dirent *entry = ::readdir(proc);
		if (entry == nullptr) {
			break;
		}
		if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
			continue;
		}
		char path[300];
		std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
		std::FILE *stat = std::fopen(path, "re");
		if (stat == nullptr) {
			continue;
		}
		char line[512];
		const bool read = std::fgets(line, sizeof line, stat) != nullptr;
		std::fclose(stat);
		// pid (comm) state ppid pgrp ...: the name may hold blanks and parentheses.
		const char *end_of_name = read ? std::strrchr(line, ')') : nullptr;
		char state = 0;
		long ppid = 0, group = 0;
		if (end_of_name != nullptr &&
		    std::sscanf(end_of_name + 1, " %c %ld %ld", &state, &ppid, &group) == 3 &&
		    group == pgid && state != 'Z' && state != 'X') {
			found = true;
		}
	}
	::closedir(proc);
	return found;
}

// After the child itself has ended while being ended: waits until nothing of its group
// lives any more or the deadline has passed, passing on the termination signals that
// come meanwhile.
void WaitForGroup(pid_t pid, int64_t deadline_ms)
{
	sigset_t watched;
	sigemptyset(&watched);
	internal::AddWatchedSignals(watched);
	while (GroupHasLiveMember(pid)) {
		const int64_t left = deadline_ms - MonotonicMs();
		if (left <= 0) {
			return;
		}
		const int64_t slice_ms = left < 20 ? left : 20;
		const timespec slice{0, static_cast<long>(slice_ms) * 1000000};
		const int sig = ::sigtimedwait(&watched, nullptr, &slice);
		if (sig > 0 && IsTermination(sig)) {
			::kill(-pid, sig);
		}
	}
}

// Takes the termination signals still held back once the child has been reaped: one that
// came while the child ran but after the child was last seen to be running is kept like
// any other, so that no handler ends the program when the signals are let through again.
void TakeSignalsLeft()
{
	sigset_t termination;
	sigemptyset(&termination);
	for (const int t : TerminationSignals) {
		sigaddset(&termination, t);
	}
	const timespec none{0, 0};
	for (int sig = ::sigtimedwait(&termination, nullptr, &none); sig > 0;
	     sig = ::sigtimedwait(&termination, nullptr, &none)) {
		if (stop_signal == 0) {
			stop_signal = sig;
		}
	}
}

} // namespace

void SuperviseChildren(const ChildSupervision &s)
{
	supervision = s;
	last_timed_out = false;
	stop_signal = 0;
}

const ChildSupervision &Supervision()
{
	return supervision;
}

bool LastChildTimedOut()
{
	return last_timed_out;
}

int StopSignal()
{
	return stop_signal;
}

namespace internal
{

void AddWatchedSignals(sigset_t &set)
{
	sigaddset(&set, SIGCHLD);
	for (const int t : TerminationSignals) {
		sigaddset(&set, t);
	}
}

HostOutcome WaitSupervised(pid_t pid)
{
	last_timed_out = false;
	const int64_t deadline_ms =
	    supervision.timeout_seconds == 0
	        ? -1
	        : MonotonicMs() + int64_t{supervision.timeout_seconds} * 1000;
	int sent = 0; // the last signal the program itself sent to end the child
	if (!WaitUntil(pid, deadline_ms, true)) {
		if (stop_signal == 0) {
			last_timed_out = true;
			sent = SIGTERM;
			::kill(-pid, SIGTERM);
		}
		const int64_t grace_end_ms = MonotonicMs() + supervision.grace_ms;
		if (!WaitUntil(pid, grace_end_ms, false)) {
			sent = SIGKILL;
		} else if (stop_signal != BreakSignal) {
			// Not after the interrupt, which what a script started in the background
			// ignores: that would only hold Ctrl-Break up for the grace time.
			WaitForGroup(pid, grace_end_ms);
		}
	}
	// Whatever is left in the group goes now, while the child's zombie holds its number.
	::kill(-pid, SIGKILL);
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	TakeSignalsLeft();
	if (last_timed_out) {
		return HostOutcome{HostEnd::Signalled, sent};
	}
	return OutcomeOfStatus(status);
}

} // namespace internal

} // namespace platform
