// Termination signals: the handler removes the registered unfinished file and ends the
// program with 128 + the signal number. It does only what a signal handler may: it reads
// a path prepared beforehand, unlinks it and exits.
#include "platform/host/termination.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <limits.h>
#include <unistd.h>

namespace platform
{
namespace
{

// Two slots: the one not in use is filled and then published, so the handler never
// reads a path half written.
char paths[2][PATH_MAX];
std::atomic<int> published{-1};

void OnTermination(int signal_number)
{
	const int slot = published.load();
	if (slot >= 0) {
		::unlink(paths[slot]);
	}
	::_exit(128 + signal_number);
}

} // namespace

void InstallTerminationHandlers()
{
	struct sigaction sa {
	};
	sa.sa_handler = &OnTermination;
	sigemptyset(&sa.sa_mask);
	sigaddset(&sa.sa_mask, SIGTERM);
	sigaddset(&sa.sa_mask, SIGHUP);
	::sigaction(SIGTERM, &sa, nullptr);
	// A hang-up ignored by whoever started the program (nohup) stays ignored.
	struct sigaction before {
	};
	::sigaction(SIGHUP, nullptr, &before);
	if (before.sa_handler != SIG_IGN) {
		::sigaction(SIGHUP, &sa, nullptr);
	}
}

bool RemoveHostFileOnTermination(const std::string &host_path)
{
	if (host_path.size() >= PATH_MAX) {
		return false;
	}
	const int slot = published.load() == 0 ? 1 : 0;
	std::memcpy(paths[slot], host_path.c_str(), host_path.size() + 1);
	published.store(slot);
	return true;
}

void RemoveUnfinishedFile()
{
	const int slot = published.exchange(-1);
	if (slot >= 0) {
		::unlink(paths[slot]);
	}
}

void KeepOnTermination()
{
	published.store(-1);
}

namespace
{
sigset_t TerminationSignals()
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGTERM);
	sigaddset(&set, SIGHUP);
	return set;
}
} // namespace

void HoldTermination()
{
	const sigset_t set = TerminationSignals();
	::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ReleaseTermination()
{
	const sigset_t set = TerminationSignals();
	::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace platform
