// Start-up of the DOS personality: the drive table from the environment, the current
// drive and directory from the host's, the program's own path and parameters, the
// program's environment, and the signal handling the console relies on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Maps a drive letter ('A' to 'Z') to a host directory, or unmaps it with an empty root.
// Used by start-up and by tests.
void MapDrive(char letter, std::string_view host_root);
std::string DriveRoot(char letter); // empty when unmapped

// Sets the current drive and its current directory from an absolute host directory, as
// start-up does with the host's current directory. False when no mapped drive holds it.
bool SetCurrentFromHost(std::string_view host_dir);

// A KORVEL_DRIVE_<letter>=<directory> setting: the drive's letter in upper case and the
// directory it maps the drive to (empty: unmapped). False for any other entry.
bool DriveSettingOf(std::string_view entry, char &letter, std::string_view &root);

// True when a program started now in the current directory, with this program's
// environment, would map the same drives (none is mapped to a relative directory, which it
// would take from its own start directory) and begin with the current drive and
// directories this one has: the same drive and directory found for the host directory,
// and every other drive at its root.
bool FreshStartSeesSameDrives();

// True when host_path is the command interpreter that came with the program (COMMAND.COM
// in the directory Z: is mapped to by default, not by KORVEL_DRIVE_Z) and it could be
// started.
bool IsOwnInterpreter(const std::string &host_path);

// The program's own file in DOS form: the path it was started by when that file's
// directory holds KORVEL.CFG (the program beside its configuration), else KORVEL.EXE in
// the start directory (or in KORVEL_HOME), so that the home is never a system directory.
const std::string &ProgramPath();
void SetProgramPath(std::string_view dos_path);

// The name the program was started by: the last component of its first argument
// ("korvel" for /usr/bin/korvel), for the usage text.
const std::string &StartedAs();

// The command tail, the parameters joined by single spaces.
const std::string &CommandTail();
void SetCommandTail(std::string_view tail);

// The program's environment: NAME=value strings, as the host gave them, with
// COMSPEC=Z:\COMMAND.COM added when the host has no COMSPEC.
const std::vector<std::string> &Environment();
void SetEnvironment(std::vector<std::string> entries);

// Resets drives, handles, searches, the pending error and the heap counters, and lays out
// a fresh emulated machine with its default settings, for tests.
void ResetForTests();

} // namespace platform
