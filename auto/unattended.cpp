// Settings, lock and child supervision of the automatic run.
#include "auto/unattended.h"

#include "auto/autorun.h"
#include "auto/config.h"
#include "auto/reasons.h"
#include "auto/remove_tree.h"
#include "fileutil/strings.h"
#include "platform/crt/crt.h"
#include "platform/dos/by_path.h"
#include "platform/host/supervise.h"
#include "platform/host/termination.h"
#include "platform/rtl/rtl.h"
#include "runlog/lines.h"
#include "runlog/runlog.h"
#include "spawn/env.h"

#include <string>

namespace
{

// Nine digits reach at most 999999999, which fits uint32_t; ten could pass its limit of
// 4294967295.
constexpr uint32_t MaxSettingDigits = 9;

uint32_t child_timeout_seconds = DefaultChildTimeoutSeconds;

// Does not return, so the code after a call to it runs only when nothing was refused.
[[noreturn]] void Refuse(const String255 &text, int exit_code)
{
	ErrorLine(text.str());
	SetRunOutcome("nothing done");
	rtl::Halt(exit_code);
}

uint32_t SettingOrRefuse(const String255 &name, uint32_t default_seconds)
{
	uint32_t seconds = 0;
	if (!SecondsSetting(name, default_seconds, seconds)) {
		Refuse("  " + name + "=" + GetEnvValue(name) + " is no number of seconds!",
		       ExitAutoBadSetting);
	}
	return seconds;
}

bool LockHeld = false;

String255 Number(long n)
{
	return String255(std::to_string(n));
}

void TakeLock(uint32_t wait_seconds)
{
	// The home must be set first, as the path of the lock file is built from it.
	SetHomeDir();
	const String255 lock_file = HomeDir + "\\KORVEL.LCK";
	const platform::RunLock lock = platform::LockRun(lock_file.view(), wait_seconds);
	if (lock.state == platform::LockState::Busy) {
		// The process id is named only when it is above zero; otherwise the message goes without
		// it.
		const String255 holder = lock.holder_pid > 0
		                             ? " (process " + Number(lock.holder_pid) + ")"
		                             : String255();
		// A home that is a bare drive is its root.
		const String255 home = HomeDir.size() == 2 ? HomeDir + "\\" : HomeDir;
		Refuse("  Another automatic run" + holder + " works in " + home +
		           "! Nothing done; try again later.",
		       ExitAutoRunning);
	}
	if (lock.state == platform::LockState::CannotCreate) {
		Refuse("  Lock file " + lock_file + " cannot be created! Nothing done.",
		       ExitAutoNoLockFile);
	}
	// Reached only when the lock is neither Busy nor CannotCreate, as Refuse ends the program for
	// both.
	LockHeld = true;
}

} // namespace

bool SecondsSetting(const String255 &name, uint32_t default_seconds, uint32_t &seconds)
{
	const String255 value = GetEnvValue(name);
	if (value.empty()) {
		seconds = default_seconds;
		return true;
	}
	return DigitsValue(value.view(), MaxSettingDigits, seconds);
}

void StartUnattendedRun()
{
	// Both settings are read before the lock is taken, so a bad one ends the run before any lock
	// file is made.
	child_timeout_seconds = SettingOrRefuse("KORVEL_CHILD_TIMEOUT", DefaultChildTimeoutSeconds);
	const uint32_t wait_seconds = SettingOrRefuse("KORVEL_LOCK_WAIT", 0);
	// Without its configuration the run changes nothing, and no lock file is left in a
	// directory that is no FidoNet directory.
	if (ConfigurationPresent()) {
		TakeLock(wait_seconds);
	}
	// Supervision is set up even when no configuration was found and no lock was taken.
	platform::ChildSupervision supervision;
	supervision.enabled = true;
	supervision.timeout_seconds = child_timeout_seconds;
	platform::SuperviseChildren(supervision);
}

bool HoldsRunLock()
{
	return LockHeld;
}

bool LastChildRanTooLong()
{
	return platform::LastChildTimedOut();
}

uint32_t ChildTimeoutSeconds()
{
	return child_timeout_seconds;
}

void EndIfStopped()
{
	const int signal_number = platform::StopSignal();
	if (signal_number == 0) {
		return;
	}
	// The current directory may be the work directory or one below it, so the run goes home before
	// that tree is removed.
	ReturnHome();
	RemoveDirTree(WorkDir);
	platform::RemoveUnfinishedFile();
	// Columns count from 1, so a higher one means that a line has been begun; the message then
	// starts on a line of its own.
	if (crt::WhereX() > 1) {
		crt::WriteLn(); // the line of the child's run ends here
	}
	ErrorLine(("  Stopped by signal " + Number(signal_number) +
	           " while a child ran; the child was ended.")
	              .str());
	// Set before the program ends by either way below, so the outcome is there for a break as
	// well.
	SetRunOutcome("stopped by signal " + std::to_string(signal_number));
	if (signal_number == platform::BreakSignal) {
		// The next console output ends the program as a Ctrl-Break does.
		crt::RequestBreak();
		crt::WriteLn();
	}
	// SIGTERM, which is 15, gives exit code 143, the form in which a shell reports a child ended
	// by a signal.
	rtl::Terminate(128 + signal_number);
}
