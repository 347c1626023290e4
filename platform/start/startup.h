// Start-up of the DOS personality: the drive table from the environment, the current
// drive and directory from the host's, the program's own path and parameters, the
// program's environment, and the signal handling the console relies on.
#pragma once

#include <string>

namespace platform
{

// What differs between the two programs of the project at start-up.
struct StartOptions {
	const char *name = "korvel"; // in the message of a failed start
	// Korvel: the console on standard error, the screen dump, and the interrupt as a
	// Ctrl-Break flag. The command interpreter has no screen: it writes to its handles,
	// and the interrupt ends it.
	bool with_console = true;
	// Where Z: goes when KORVEL_DRIVE_Z is not set. Korvel: the first existing of
	// <executable's directory>/z, <executable's directory>/../lib/korvel/z and
	// <executable's directory>/../share/korvel/z. The
	// interpreter, which is Z:\COMMAND.COM itself: its own directory.
	bool z_is_own_directory = false;
	// Korvel: KORVEL_HOME names the home, a host directory on a mapped drive, which then
	// is the start directory too, as if the program had been started there.
	bool home_setting = false;
};

// Sets up drives, current directories, parameters and signals. On failure (no mapped
// drive holds the host's current directory, or KORVEL_HOME is no directory on a mapped
// drive) it says so on standard error, binds the console all the same (when it has one)
// and returns false; the caller ends with rtl::Terminate (exit code 78), so that the
// screen dump is written.
bool Start(int argc, char **argv, const StartOptions &options = {});

// True when host_path is the command interpreter that came with the program (COMMAND.COM
// in the directory Z: is mapped to by default, not by KORVEL_DRIVE_Z) and it could be
// started.
bool IsOwnInterpreter(const std::string &host_path);

// The name the program was started by: the last component of its first argument
// ("korvel" for /usr/bin/korvel), for the usage text.
const std::string &StartedAs();

// Resets drives, handles, searches, the pending error and the heap counters, and lays out
// a fresh emulated machine with its default settings, for tests.
void ResetForTests();

} // namespace platform
