// The interpreter's one-program /C lines started without it. The line is taken as the
// interpreter takes it (its switches as main.cpp reads them, then PlanLine, which RunLine
// carries out), so the program found and its arguments are the ones it would start;
// anything else it would do is left to it.
#include "command/direct.h"

#include "command/arguments.h"
#include "command/line.h"
#include "command/plan.h"
#include "platform/dos/drives.h"
#include "platform/dos/exec.h"
#include "platform/dos/program.h"
#include "platform/start/startup.h"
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
	const LinePlan plan = PlanLine(invocation.command);
	if (plan.step != LineStep::Program) {
		return false;
	}
	run.program = plan.program.host;
	run.arguments = HostArguments(plan.command.tail);
	return true;
}

void InstallInterpreterShortcut()
{
	dos::SetStartShortcut(&StartOwnInterpreter);
}
