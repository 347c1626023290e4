// The automatic run left alone by the sysop (cron, a systemd timer): one run at a time
// per home, children that cannot hang it, and an orderly end when it is told to stop
// while a child runs.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// Exit codes of an automatic run that does not start its work.
constexpr int ExitAutoBadSetting = 64; // KORVEL_CHILD_TIMEOUT or KORVEL_LOCK_WAIT is no number
constexpr int ExitAutoNoLockFile = 73; // the lock file cannot be created
constexpr int ExitAutoRunning = 75;    // another run holds the home (try later)

// Seconds a child may run when KORVEL_CHILD_TIMEOUT is not set.
constexpr uint32_t DefaultChildTimeoutSeconds = 1800;

// The value of a setting of whole seconds: default_seconds when it is not set (or
// empty); false when it is no number (digits only, at most nine).
bool SecondsSetting(const String255 &name, uint32_t default_seconds, uint32_t &seconds);

// Before anything of the run is touched: reads KORVEL_CHILD_TIMEOUT and KORVEL_LOCK_WAIT
// (a value that is no number ends the run, 64), takes the lock KORVEL.LCK in the home
// when KORVEL.CFG is there (another run holding it ends this one, 75, naming its process
// id; a lock file that cannot be created, 73) and puts every child of the run under
// supervision. Each refusal is one light-red line, and nothing is changed.
void StartUnattendedRun();

// True when this run holds the lock of its home: no other automatic run works there.
bool HoldsRunLock();

// True when the last child of the run was stopped because it ran too long.
bool LastChildRanTooLong();
// The seconds a child may run (KORVEL_CHILD_TIMEOUT).
uint32_t ChildTimeoutSeconds();

// Right after a child: when a termination signal came while it ran (the child has been
// ended), removes the work directory and any unfinished edition and ends the program
// with 128 + the signal number, or as a Ctrl-Break does (255) after SIGINT.
void EndIfStopped();
