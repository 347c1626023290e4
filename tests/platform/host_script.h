// A scratch directory whose shell script is the child of a host run.
#pragma once

#include "platform/host/process.h"
#include "tests/support/temp_drive.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace hosttest
{

class HostScriptTest : public testsupport::ScratchDirTest
{
protected:
	// A run of a shell script with the body, in the directory, with a plain PATH: the
	// test's own words, never a name from outside.
	platform::HostRun Script(std::string_view body)
	{
		Write("child.sh", "#!/bin/sh\n" + std::string(body) + "\n");
		::chmod(Host("child.sh").c_str(), 0755);
		platform::HostRun run;
		run.program = Host("child.sh");
		run.environment = {"PATH=/usr/bin:/bin"};
		run.directory = root_;
		return run;
	}
};

} // namespace hosttest
