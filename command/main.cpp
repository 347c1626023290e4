// COMMAND.COM, the project's command interpreter on drive Z:: carries out "/C command"
// and "/C batchfile arguments" with the drives, paths and 8.3 rules of the DOS personality,
// and ends with the ERRORLEVEL of the last command.
#include "command/shell.h"
#include "fileutil/copy.h"
#include "platform/dos/program.h"
#include "platform/start/startup.h"
#include "spawn/env.h"

int main(int argc, char **argv)
{
	platform::StartOptions options;
	options.name = "COMMAND.COM";
	options.with_console = false;
	options.z_is_own_directory = true;
	if (!platform::Start(argc, argv, options)) {
		return 1;
	}
	InitCopyUnit(); // the heap policy: a refused request yields no block
	InitChildExecution();

	const Invocation invocation = ParseInvocation(platform::CommandTail());
	if (!invocation.has_command) {
		// No prompt to fall into: there may be no terminal at all.
		SayLine("Usage: COMMAND.COM [/E:nnn] /C command [arguments]");
		return 1;
	}
	FinalCommand = true;
	RunLine(invocation.command);
	return ErrorLevel & 0xFF;
}
