// The interpreter's one-program /C lines started without it. The test follows the steps
// the interpreter itself takes (main.cpp, RunLine, RunSegment, RunCommand, RunProgram)
// with the same functions, so the program found and its arguments are the ones it would
// start; anything else it would do is left to it.
#include "command/direct.h"

#include "command/arguments.h"
#include "command/line.h"
#include "platform/start/startup.h"
#include "platform/dos/drives.h"
#include "platform/dos/program.h"
#include "platform/dos/exec.h"
#include "spawn/host_program.h"

namespace
{

// The interpreter's command tail: its arguments joined by single spaces, as its start
// joins them.
std::string TailOf(const std::vector<std::string> &arguments)
{
	std::string tail;
	for (const std::string &arg : arguments) {
		tail += (tail.empty() ? "" : " ") + arg;
	}
	return tail;
}

bool StartOwnInterpreter(platform::HostRun &run)
{
	return platform::IsOwnInterpreter(run.program) && StartFinalCommand(run);
}

} // namespace

bool StartFinalCommand(platform::HostRun &run)
{
	// The interpreter maps its drives from its environment and enters its directory anew.
	if (run.environment != platform::Environment() || !platform::FreshStartSeesSameDrives()) {
		return false;
	}
	const Invocation invocation = ParseInvocation(TailOf(run.arguments));
	if (!invocation.has_command) {
		return false;
	}
	const std::string_view text = CommandText(invocation.command);
	if (RunsNothing(text) || text.size() > MaxLineLength || SplitPipes(text).size() != 1 ||
	    text.find_first_of("<>") != std::string_view::npos) {
		return false;
	}
	const Command command = SplitCommand(text);
	if (command.name.empty() || command.internal != Internal::None) {
		return false;
	}
	const ProgramFound program = FindCommandProgram(command.name);
	if (program.found == 2 || program.host.empty()) {
		return false;
	}
	run.program = program.host;
	run.arguments = HostArguments(command.tail);
	return true;
}

void InstallInterpreterShortcut()
{
	dos::SetStartShortcut(&StartOwnInterpreter);
}
