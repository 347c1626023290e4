// Start-up of the DOS personality: drives from the environment, the current drive from
// the host's current directory, the program's path, parameters and environment, and the
// signals the console relies on.
#include "platform/host/startup.h"

#include "platform/crt/crt.h"
#include "platform/dos/internal.h"
#include "platform/host/termination.h"
#include "platform/machine/dos_memory.h"
#include "platform/machine/machine.h"
#include "platform/machine/settings.h"
#include "platform/rtl/rtl.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace platform
{

namespace
{

constexpr std::string_view DrivePrefix = "KORVEL_DRIVE_";

std::string program_path;
std::string command_tail;
std::vector<std::string> environment;

std::string ExecutableDir()
{
	char buf[PATH_MAX];
	const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
	if (n <= 0) {
		return {};
	}
	const std::string exe(buf, static_cast<std::size_t>(n));
	const std::size_t slash = exe.rfind('/');
	return slash == 0 ? "/" : exe.substr(0, slash);
}

bool IsDirectory(const std::string &path)
{
	struct stat st {
	};
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The command interpreter's directory for Z:: the interpreter's own directory, or, for
// korvel, "z" beside the executable (the build tree) or ../share/korvel/z (an install).
std::string DefaultZRoot(bool own_directory)
{
	const std::string dir = ExecutableDir();
	if (dir.empty() || own_directory) {
		return dir;
	}
	const std::string base = dir == "/" ? dir : dir + "/";
	for (const std::string &candidate : {base + "z", base + "../share/korvel/z"}) {
		if (IsDirectory(candidate)) {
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
	for (char **e = environ; e && *e; ++e) {
		const std::string_view entry(*e);
		if (entry.size() < DrivePrefix.size() + 2 ||
		    entry.substr(0, DrivePrefix.size()) != DrivePrefix ||
		    entry[DrivePrefix.size() + 1] != '=') {
			continue;
		}
		const char letter = dos::internal::UpperAscii(entry[DrivePrefix.size()]);
		if (letter < 'A' || letter > 'Z') {
			continue;
		}
		MapDrive(letter, entry.substr(DrivePrefix.size() + 2));
		z_given = z_given || letter == 'Z';
	}
	if (!z_given) {
		MapDrive('Z', DefaultZRoot(z_is_own_directory));
	}
}

// The program's own file in DOS form: the path it was started by (links not followed,
// so a link KORVEL.EXE in a FidoNet directory makes that directory its home). A program
// found along the host PATH (a system-wide install), or one whose file lies on no mapped
// drive, is taken to be KORVEL.EXE in the start directory, so that its home is where it
// was started, never a system directory.
std::string OwnDosPath(const char *argv0)
{
	const std::string name = argv0 ? argv0 : "";
	if (name.find('/') != std::string::npos) {
		if (const dos::Result<std::string> dos_path = dos::DosPathOf(name); dos_path.ok()) {
			return dos_path.value;
		}
	}
	const uint8_t drive = dos::GetCurrentDrive();
	const dos::Result<std::string> dir = dos::GetCurrentDirectory(0);
	std::string path = std::string(1, static_cast<char>('A' + drive)) + ":\\";
	if (dir.ok() && !dir.value.empty()) {
		path += dir.value + "\\";
	}
	return path + "KORVEL.EXE";
}

void OnInterrupt(int)
{
	crt::RequestBreak();
}

void OnBrokenPipe(int) {}

void InstallSignals(bool interrupt_is_break)
{
	// A capped file size must give short writes (a full disk), not end the program.
	std::signal(SIGXFSZ, SIG_IGN);
	struct sigaction sa {
	};
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART;
	if (interrupt_is_break) {
		sa.sa_handler = &OnInterrupt;
		::sigaction(SIGINT, &sa, nullptr);
	}
	// A console or report nobody reads (a pager that has quit) fails the write instead of
	// killing the run halfway. Caught rather than ignored, so that children start with the
	// default.
	sa.sa_handler = &OnBrokenPipe;
	::sigaction(SIGPIPE, &sa, nullptr);
	InstallTerminationHandlers();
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
}

} // namespace

bool Start(int argc, char **argv, const StartOptions &options)
{
	MapDrivesFromEnvironment(options.z_is_own_directory);
	char cwd[PATH_MAX];
	if (!::getcwd(cwd, sizeof cwd)) {
		std::fprintf(stderr, "%s: cannot read the current directory: %s\n", options.name,
		             std::strerror(errno));
		BindConsole(options.with_console);
		return false;
	}
	if (!SetCurrentFromHost(cwd)) {
		std::fprintf(stderr,
		             "%s: the current directory %s is on no mapped drive "
		             "(map one with KORVEL_DRIVE_<letter>=<directory>)\n",
		             options.name, cwd);
		BindConsole(options.with_console);
		return false;
	}

	SetProgramPath(OwnDosPath(argc > 0 ? argv[0] : nullptr));

	std::string tail;
	for (int i = 1; i < argc; ++i) {
		if (i > 1) {
			tail += ' ';
		}
		tail += argv[i];
	}
	SetCommandTail(tail);

	std::vector<std::string> env;
	bool has_comspec = false;
	for (char **e = environ; e && *e; ++e) {
		env.emplace_back(*e);
		has_comspec = has_comspec || env.back().rfind("COMSPEC=", 0) == 0;
	}
	if (!has_comspec) {
		env.emplace_back("COMSPEC=Z:\\COMMAND.COM");
	}
	SetEnvironment(std::move(env));
	// Conventional memory is laid out by the first service that needs it.
	machine::ApplyMachineEnvironment();

	InstallSignals(options.with_console);
	dos::SetCriticalHandler(&dos::DefaultCriticalHandler);
	BindConsole(options.with_console);
	return true;
}

const std::string &ProgramPath()
{
	return program_path;
}
void SetProgramPath(std::string_view dos_path)
{
	program_path = dos_path;
}

const std::string &CommandTail()
{
	return command_tail;
}
void SetCommandTail(std::string_view tail)
{
	command_tail = tail;
}

const std::vector<std::string> &Environment()
{
	return environment;
}
void SetEnvironment(std::vector<std::string> entries)
{
	environment = std::move(entries);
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
}

} // namespace platform
