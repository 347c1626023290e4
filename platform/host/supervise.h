// Children of an unattended run. Under supervision each child starts in a session and
// process group of its own, with no controlling terminal and its standard input from the
// null device (unless redirected), so that no child can wait on a terminal; a child that
// runs too long is ended (SIGTERM to its group, SIGKILL after the grace time); a SIGTERM,
// SIGHUP or SIGINT that reaches the program while a child runs is passed to the child's
// group, the child is waited for (at most the grace time, then SIGKILL), and the signal
// is kept for the program to act on once it has its own memory back. Whatever is left in
// the child's group when the child has ended is killed: no process of the run outlives it.
#pragma once

#include "platform/host/process.h"

#include <csignal>
#include <cstdint>
#include <sys/types.h>

namespace platform
{

// The interrupt signal, which ends the program as a Ctrl-Break does.
constexpr int BreakSignal = SIGINT;

struct ChildSupervision {
	bool enabled = false;
	uint32_t timeout_seconds = 0; // 0: no limit
	uint32_t grace_ms = 10000;    // from SIGTERM to SIGKILL
};

// Puts the children started from now on under the given supervision (off by default).
void SuperviseChildren(const ChildSupervision &supervision);
const ChildSupervision &Supervision();

// True when the last supervised child was ended because it ran too long.
bool LastChildTimedOut();

// The termination signal (SIGTERM, SIGHUP or SIGINT) that reached the program while a
// supervised child ran, 0 when none. Once one has come, those signals stay held back, so
// that the program can remove what it must before it ends.
int StopSignal();

namespace internal
{

// The signals a supervised wait takes itself (SIGCHLD and the three termination
// signals), added to set; the caller holds them back from before the child starts.
void AddWatchedSignals(sigset_t &set);

// Waits for the supervised child pid, a group leader, under the supervision in force,
// ends it when it runs too long or a termination signal comes, kills what is left in its
// group and reaps it. A child ended by the timeout is reported as ended by the signal
// that was sent to it last.
HostOutcome WaitSupervised(pid_t pid);

} // namespace internal

} // namespace platform
