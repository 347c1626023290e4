// Runs the built COMMAND.COM in a scratch directory mapped as C:, started in C:\WORK as the
// child run starts it: the command tail as arguments, the drives from the environment.
#pragma once

#include "tests/support/temp_drive.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace commandtest
{

class CommandTest : public testsupport::ScratchDirTest
{
protected:
	void SetUp() override
	{
		ScratchDirTest::SetUp();
		testsupport::MakeHostDir(Host("WORK"));
	}

	// A host program: a shell script, executable.
	void WriteScript(const std::string &relative, const std::string &body) const
	{
		Write(relative, "#!/bin/sh\n" + body);
		::chmod(Host(relative).c_str(), 0755);
	}

	testsupport::RunResult Run(const std::vector<std::string> &args,
	                           testsupport::RunOptions options = {}) const
	{
		options.program = KORVEL_COMMAND_COM;
		if (options.cwd_relative.empty()) {
			options.cwd_relative = "WORK";
		}
		return testsupport::RunKorvel(root_, args, options);
	}
};

// A script that prints each of its arguments in brackets, one a line.
inline const std::string ArgsScript = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";

} // namespace commandtest
