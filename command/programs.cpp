// Programs: the DOS search (.COM, .EXE, .BAT in the named or current directory, then along
// a DOS PATH), then host executables by name; a batch file runs here, anything else is
// started directly as a host process, never through a host shell.
#include "command/arguments.h"
#include "command/shell.h"
#include "platform/dos/program.h"
#include "platform/host/process.h"
#include "platform/host/search.h"
#include "spawn/host_program.h"
#include "spawn/path_search.h"

namespace
{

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
	platform::HostOutcome outcome;
	if (FinalCommand) {
		// Nothing is left to do after it: the program becomes the interpreter's process,
		// one process start fewer, and its end is the interpreter's.
		FinalCommand = false;
		outcome.code = platform::ReplaceWithHostProgram(run);
	} else {
		outcome = platform::RunHostProgram(run);
	}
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
	RunFoundProgram(command, FindCommandProgram(command.name), call);
}

void RunFoundProgram(const Command &command, const ProgramFound &p, bool call)
{
	if (p.found == 2) {
		StartBatch(p.name.str(), command.name, command.tail, call);
		return;
	}
	if (p.host.empty()) {
		// The name first: among a batch file's or a compiler run's lines the bare
		// message would not say which command was meant.
		SayLine(std::string(command.name) + ": Bad command or file name");
		ErrorLevel = 1;
		return;
	}
	RunHost(p.host, p.found == 1 ? p.name.view() : std::string_view(command.name),
	        command.tail);
}
