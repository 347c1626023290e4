// Programs: the DOS search (.COM, .EXE, .BAT in the named or current directory, then along
// a DOS PATH), then host executables by name; a batch file runs here, anything else is
// started directly as a host process, never through a host shell.
#include "command/shell.h"
#include "platform/host/process.h"
#include "platform/host/search.h"
#include "platform/host/startup.h"
#include "spawn/path_search.h"

namespace
{

// Where host programs are looked for when the environment has no PATH at all (a job
// started with a bare environment): the system's own directories, as a POSIX shell
// searches them then.
constexpr std::string_view DefaultHostPath = "/usr/local/bin:/usr/bin:/bin";

// The host PATH, whole (it may be longer than a DOS variable holds).
std::string HostPathValue()
{
	for (const std::string &entry : platform::Environment()) {
		if (entry.rfind("PATH=", 0) == 0) {
			return entry.substr(5);
		}
	}
	return std::string(DefaultHostPath);
}

// A host executable for a command name: its name matched without regard to case, also
// without a .EXE or .COM the command gave (UNZIP.EXE for a host unzip); in the named
// directory, or along the host PATH for a bare name. A spelling as given or in lower case
// anywhere along the PATH comes before any other spelling.
std::string FindHostProgram(std::string_view name)
{
	const std::string_view dir = DirectoryPart(name);
	const std::string_view base = name.substr(dir.size());
	if (base.empty()) {
		return {};
	}
	std::vector<std::string> names{std::string(base)};
	if (base.size() > 4) {
		const std::string ext = UpperAscii(base.substr(base.size() - 4));
		if (ext == ".EXE" || ext == ".COM") {
			names.emplace_back(base.substr(0, base.size() - 4));
		}
	}
	std::vector<std::string> dirs;
	if (dir.empty()) {
		dirs = HostPathEntries(HostPathValue());
	} else {
		const dos::Result<std::string> host = dos::HostPathOf(dir);
		if (!host.ok()) {
			return {};
		}
		dirs.push_back(host.value);
	}
	// The usual spellings along the whole PATH before any directory is read through for
	// another: /usr/bin holds thousands of entries, and most directories before it some.
	for (const platform::Spellings spellings :
	     {platform::Spellings::GivenOrLower, platform::Spellings::Any}) {
		for (const std::string &d : dirs) {
			for (const std::string &n : names) {
				std::string found = platform::FindHostExecutable(d, n, spellings);
				if (!found.empty()) {
					return found;
				}
			}
		}
	}
	return {};
}

// The command tail's words; those that are DOS paths become the host paths they resolve
// to, every other one is passed as it is.
std::vector<std::string> HostArguments(std::string_view tail)
{
	std::vector<std::string> args = SplitWords(tail);
	for (std::string &arg : args) {
		if (IsDosPathArgument(arg)) {
			const dos::Result<std::string> host = dos::HostPathOf(arg);
			if (host.ok()) {
				arg = host.value;
			}
		}
	}
	return args;
}

void RunHost(const std::string &program, std::string_view shown_name, std::string_view tail)
{
	platform::HostRun run;
	run.program = program;
	run.arguments = HostArguments(tail);
	run.environment = platform::Environment();
	const dos::Result<std::string> cwd = dos::HostPathOf(".");
	run.directory = cwd.ok() ? cwd.value : std::string();
	for (uint16_t h = 0; h < 3; ++h) {
		run.std_fds[h] = dos::HostDescriptor(h);
	}
	const platform::HostOutcome outcome = platform::RunHostProgram(run);
	switch (outcome.how) {
	case platform::HostEnd::Exited:
		ErrorLevel = outcome.code;
		break;
	case platform::HostEnd::Interrupted:
	case platform::HostEnd::Signalled:
		platform::EndBySignal(outcome.code);
	case platform::HostEnd::NotStarted:
		SayLine("Cannot execute " + std::string(shown_name));
		ErrorLevel = 1;
		break;
	}
}

} // namespace

void RunProgram(const Command &command, bool call)
{
	String255 name(command.name);
	const int found = command.name.size() <= name.capacity ? FindProgram(name) : 0;
	if (found == 2) {
		StartBatch(name.str(), command.name, command.tail, call);
		return;
	}
	std::string host;
	if (found == 1) {
		const dos::Result<std::string> h = dos::HostPathOf(name.view());
		host = h.ok() ? h.value : std::string();
	}
	if (host.empty()) {
		host = FindHostProgram(command.name);
	}
	if (host.empty()) {
		SayLine("Bad command or file name");
		ErrorLevel = 1;
		return;
	}
	RunHost(host, found == 1 ? name.view() : std::string_view(command.name), command.tail);
}
