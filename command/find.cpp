// The program a command names and its arguments as a host program's: the steps the
// interpreter takes for every program it runs, and Korvel for the one it starts in the
// interpreter's place.
#include "command/find.h"

#include "command/line.h"
#include "platform/dos/dos.h"
#include "spawn/host_program.h"
#include "spawn/path_search.h"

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

ProgramFound FindCommandProgram(std::string_view command_name)
{
	ProgramFound p;
	p.name = String255(command_name);
	p.found = command_name.size() <= p.name.capacity ? FindProgram(p.name) : 0;
	if (p.found == 2) {
		return p;
	}
	if (p.found == 1) {
		const dos::Result<std::string> h = dos::HostPathOf(p.name.view());
		p.host = h.ok() ? h.value : std::string();
	}
	if (p.host.empty()) {
		p.host = FindHostProgram(command_name);
	}
	return p;
}
