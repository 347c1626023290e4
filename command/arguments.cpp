/*
 * Rewrites the DOS path words of a tail in place as host paths; one that fails to resolve stays as
 * typed.
 */
#include "command/arguments.h"

#include "command/line.h"
#include "platform/dos/dos.h"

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
