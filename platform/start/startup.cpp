// Start-up of the DOS personality: drives from the environment, the current drive from
// the host's current directory, the program's path, parameters and environment, and the
// signals the console relies on.
#include "platform/start/startup.h"

#include "platform/crt/crt.h"
#include "platform/dos/drives.h"
#include "platform/dos/internal.h"
#include "platform/dos/memory.h"
#include "platform/dos/program.h"
#include "platform/host/file_system.h"
#include "platform/host/journal.h"
#include "platform/host/lock.h"
#include "platform/host/process_start.h"
#include "platform/machine/machine.h"
#include "platform/machine/settings.h"
#include "platform/rtl/rtl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform
{

namespace
{


std::string started_as = "korvel";
std::string own_interpreter;

// The command interpreter's directory for Z:: the interpreter's own directory, or, for
// korvel, "z" beside the executable (the build tree), ../lib/korvel/z (an install) or
// ../share/korvel/z (where earlier installs kept it).
std::string DefaultZRoot(bool own_directory)
{
	const std::string dir = ExecutableDirectory();
	if (dir.empty() || own_directory) {
		return dir;
	}
	const std::string base = dir == "/" ? dir : dir + "/";
	for (const std::string &candidate :
	     {base + "z", base + "../lib/korvel/z", base + "../share/korvel/z"}) {
		if (IsHostDirectory(candidate)) {
			return candidate;
		}
	}
	return {};
}

// Drives from KORVEL_DRIVE_<letter>; C: is the host's root unless remapped, and Z: is the
// command interpreter's directory unless mapped.
void MapDrivesFromEnvironment(bool z_is_own_directory)
{
	for (uint8_t d = 0; d < 26; ++d) {
		MapDrive(static_cast<char>('A' + d), {});
	}
	MapDrive('C', "/");
	bool z_given = false;
	for (const std::string &entry : HostEnvironmentEntries()) {
		char letter = 0;
		std::string_view root;
		if (DriveSettingOf(entry, letter, root)) {
			MapDrive(letter, root);
			z_given = z_given || letter == 'Z';
		}
	}
	own_interpreter.clear();
	if (!z_given) {
		MapDrive('Z', DefaultZRoot(z_is_own_directory));
		if (!z_is_own_directory && !DriveRoot('Z').empty()) {
			own_interpreter = dos::internal::JoinHost(DriveRoot('Z'), {"COMMAND.COM"});
		}
	}
}

// KORVEL.EXE in a DOS directory ("C:\" for the root).
std::string KorvelExeIn(std::string_view dos_dir)
{
	std::string path(dos_dir);
	if (path.empty() || path.back() != '\\') {
		path += '\\';
	}
	return path + "KORVEL.EXE";
}

// True when the DOS directory of the program's file holds its configuration.
bool ConfigurationBeside(const std::string &dos_path)
{
	const std::string config = dos_path.substr(0, dos_path.rfind('\\') + 1) + "KORVEL.CFG";
	const dos::Result<uint8_t> attributes = dos::GetAttributes(config);
	return attributes.ok() && (attributes.value & dos::attr::Directory) == 0;
}

// The program's own file in DOS form: the path it was started by (links not followed,
// so a link KORVEL.EXE in a FidoNet directory makes that directory its home) when its
// configuration lies beside it. Otherwise (found along the host PATH, started by a full
// path into a system directory, or lying on no mapped drive) it is taken to be
// KORVEL.EXE in the start directory, so that its home is where it was started and
// nothing is ever created beside a system-wide install.
std::string OwnDosPath(const char *argv0)
{
	const std::string name = argv0 ? argv0 : "";
	if (name.find('/') != std::string::npos) {
		if (const dos::Result<std::string> dos_path = dos::DosPathOf(name);
		    dos_path.ok() && ConfigurationBeside(dos_path.value)) {
			return dos_path.value;
		}
	}
	const uint8_t drive = dos::GetCurrentDrive();
	const dos::Result<std::string> dir = dos::GetCurrentDirectory(0);
	return KorvelExeIn(std::string(1, static_cast<char>('A' + drive)) + ":\\" +
	                   (dir.ok() ? dir.value : std::string()));
}

// Makes the host directory current; false, with the line that says so, when no mapped
// drive holds it.
bool EnterMapped(const char *program_name, const std::string &what, const std::string &dir)
{
	if (SetCurrentFromHost(dir)) {
		return true;
	}
	std::fprintf(stderr,
	             "%s: %s is on no mapped drive "
	             "(map one with KORVEL_DRIVE_<letter>=<directory>)\n",
	             program_name, what.c_str());
	return false;
}

// KORVEL_HOME as the start directory; false (with a line on standard error) when it is
// no directory or lies on no mapped drive.
bool EnterHome(const char *program_name, const char *home, const char *cwd)
{
	const std::string dir =
	    home[0] == '/' || cwd == nullptr ? std::string(home) : std::string(cwd) + "/" + home;
	if (home[0] == '\0' || !IsHostDirectory(dir)) {
		std::fprintf(stderr, "%s: KORVEL_HOME=%s is no directory\n", program_name, home);
		return false;
	}
	return EnterMapped(program_name, std::string("KORVEL_HOME=") + home, dir);
}

// The start directory: KORVEL_HOME when the program takes it and it is set, else the
// host's current directory.
bool EnterStartDirectory(const StartOptions &options, bool &home_given)
{
	std::string cwd;
	const int cwd_error = ReadHostCurrentDirectory(cwd);
	const bool have_cwd = cwd_error == 0;
	const char *home = options.home_setting ? std::getenv("KORVEL_HOME") : nullptr;
	home_given = home != nullptr;
	if (home_given) {
		return EnterHome(options.name, home, have_cwd ? cwd.c_str() : nullptr);
	}
	if (!have_cwd) {
		std::fprintf(stderr, "%s: cannot read the current directory: %s\n", options.name,
		             std::strerror(cwd_error));
		return false;
	}
	return EnterMapped(options.name, std::string("the current directory ") + cwd, cwd);
}

// The emulated video and the console over it; also on a failed start, so that its end
// writes the screen dump as every end does.
void BindConsole(bool with_console)
{
	if (!with_console) {
		return;
	}
	machine::ApplyVideoEnvironment();
	crt::Init();
	crt::MarkLinePriorities(StandardErrorIsJournal());
}

// What the rooms below call up through: CON writes on the text console, and a Ctrl-Break
// ends a wait for the run lock.
void ConnectRooms()
{
	dos::SetConsoleWriter(&crt::Write);
	SetLockWaitEnd(&crt::BreakPending);
}

} // namespace

bool Start(int argc, char **argv, const StartOptions &options)
{
	ConnectRooms();
	OpenClosedStandardDescriptors();
	MapDrivesFromEnvironment(options.z_is_own_directory);
	bool home_given = false;
	if (!EnterStartDirectory(options, home_given)) {
		BindConsole(options.with_console);
		return false;
	}

	SetProgramPath(OwnDosPath(home_given ? nullptr : argc > 0 ? argv[0] : nullptr));
	if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
		const std::string name = argv[0];
		const std::string base = name.substr(name.rfind('/') + 1);
		started_as = base.empty() ? started_as : base;
	}

	std::string tail;
	for (int i = 1; i < argc; ++i) {
		if (i > 1) {
			tail += ' ';
		}
		tail += argv[i];
	}
	SetCommandTail(tail);

	std::vector<std::string> env = HostEnvironmentEntries();
	bool has_comspec = false;
	for (const std::string &entry : env) {
		has_comspec = has_comspec || entry.rfind("COMSPEC=", 0) == 0;
	}
	if (!has_comspec) {
		env.emplace_back("COMSPEC=Z:\\COMMAND.COM");
	}
	SetEnvironment(std::move(env));
	// Conventional memory is laid out by the first service that needs it.
	machine::ApplyMachineEnvironment();

	InstallStartSignals(options.with_console ? &crt::RequestBreak : nullptr);
	dos::SetCriticalHandler(&dos::DefaultCriticalHandler);
	BindConsole(options.with_console);
	return true;
}

bool IsOwnInterpreter(const std::string &host_path)
{
	return !own_interpreter.empty() && host_path == own_interpreter &&
	       HostMayExecute(host_path);
}

const std::string &StartedAs()
{
	return started_as;
}

void ResetForTests()
{
	machine::ResetSettings();
	dos::LayOutMemory(); // the handles too
	dos::internal::ResetSearches();
	dos::internal::ResetDrives();
	dos::internal::ResetDta();
	dos::internal::ResetCriticalHandler();
	rtl::ResetForTests();
	crt::ResetForTests();
	ConnectRooms();
}

} // namespace platform
