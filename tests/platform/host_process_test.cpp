// Host children: what they get and how their ends are reported.
#include "platform/host/process.h"
#include "tests/support/temp_drive.h"

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using platform::HostEnd;
using platform::HostRun;
using platform::RunHostProgram;
using testsupport::ScratchDirTest;

class HostProcessTest : public ScratchDirTest
{
protected:
	// A shell script as the child; the test's own words, never a name from outside.
	std::string Script(std::string_view name, std::string_view body)
	{
		Write(name, "#!/bin/sh\n" + std::string(body) + "\n");
		::chmod(Host(name).c_str(), 0755);
		return Host(name);
	}
	HostRun Run(const std::string &program, std::vector<std::string> args = {})
	{
		HostRun run;
		run.program = program;
		run.arguments = std::move(args);
		run.environment = {"PATH=/usr/bin:/bin"};
		run.directory = root_;
		return run;
	}
	// Runs with standard output into OUT.TXT and returns what the child wrote there.
	std::string Output(HostRun run)
	{
		const int fd = ::open(Host("OUT.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		run.std_fds[1] = fd;
		const platform::HostOutcome o = RunHostProgram(run);
		::close(fd);
		EXPECT_EQ(o.how, HostEnd::Exited);
		return Read("OUT.TXT");
	}
};

TEST_F(HostProcessTest, EndsAreReported)
{
	struct Case {
		const char *body;
		HostEnd how;
		int code;
	} cases[] = {
	    {"exit 0", HostEnd::Exited, 0},
	    {"exit 7", HostEnd::Exited, 7},
	    {"exit 255", HostEnd::Exited, 255},
	    {"kill -INT $$", HostEnd::Interrupted, SIGINT},
	    {"kill -TERM $$", HostEnd::Signalled, SIGTERM},
	};
	for (const Case &c : cases) {
		const platform::HostOutcome o = RunHostProgram(Run(Script("child.sh", c.body)));
		EXPECT_EQ(o.how, c.how) << c.body;
		EXPECT_EQ(o.code, c.code) << c.body;
	}
}

TEST_F(HostProcessTest, StartFailuresAreDosErrors)
{
	Write("TEXT.COM", "not a program\n");
	::chmod(Host("TEXT.COM").c_str(), 0755);
	Write("NOEXEC", "#!/bin/sh\nexit 0\n");
	struct Case {
		std::string program;
		int error;
	} cases[] = {
	    {Host("MISSING"), 2},
	    {Host("TEXT.COM"), 11},
	    {Host("NOEXEC"), 5},
	    {Host("NOEXEC/X"), 3},
	};
	for (const Case &c : cases) {
		const platform::HostOutcome o = RunHostProgram(Run(c.program));
		EXPECT_EQ(o.how, HostEnd::NotStarted) << c.program;
		EXPECT_EQ(o.code, c.error) << c.program;
	}
}

TEST_F(HostProcessTest, ArgumentsReachTheChildLiterally)
{
	const std::string odd = "A&B$C`D(E;F'G\"H%I J";
	const std::string out =
	    Output(Run(Script("args.sh", "printf '%s|' \"$#\" \"$@\""), {odd, "*.*"}));
	EXPECT_EQ(out, "2|" + odd + "|*.*|");
}

TEST_F(HostProcessTest, ChildGetsOnlyItsStandardDescriptorsAndDefaultSignals)
{
	const int leaked = ::open(Host("").c_str(), O_RDONLY); // not close-on-exec on purpose
	ASSERT_GE(leaked, 3);
	std::signal(SIGXFSZ, SIG_IGN);
	sigset_t block;
	sigemptyset(&block);
	sigaddset(&block, SIGUSR1);
	sigprocmask(SIG_BLOCK, &block, nullptr);
	// ls lists the shell's descriptors while the shell waits for it with nothing else open
	// (a pipe would add the shell's own ends for as long as it sets the pipeline up); the
	// shell's signal state is read with builtins alone, as the shell blocks every signal
	// for a moment while it forks or waits for a command of its own.
	const std::string out = Output(Run(Script(
	    "fds.sh", "ls /proc/$$/fd; while IFS= read -r l; do case $l in SigBlk*|SigIgn*) "
	              "printf '%s::%s ' \"${l%%:*}\" \"${l#*\t}\";; esac; done </proc/$$/status")));
	sigprocmask(SIG_UNBLOCK, &block, nullptr);
	std::signal(SIGXFSZ, SIG_DFL);
	::close(leaked);
	// Beside the standard three, only the descriptor on which the shell keeps its script
	// (10 and up). Nothing of the program's is there.
	std::istringstream listed(out.substr(0, out.find("Sig")));
	std::set<int> standard;
	for (int fd; listed >> fd;) {
		if (fd < 10) {
			standard.insert(fd);
		}
	}
	EXPECT_EQ(standard, (std::set<int>{0, 1, 2})) << out;
	EXPECT_LT(leaked, 10);
	// Every signal, the real-time ones and those the C library keeps for itself (32, 33)
	// included: none blocked, none ignored, also where those two came ignored to the test
	// (GNU make starts its commands so).
	EXPECT_NE(out.find("SigBlk::0000000000000000"), std::string::npos) << out;
	EXPECT_NE(out.find("SigIgn::0000000000000000"), std::string::npos) << out;
}

TEST_F(HostProcessTest, StartsInItsDirectoryWithItsEnvironment)
{
	testsupport::MakeHostDir(Host("SUB"));
	HostRun run = Run(Script("where.sh", "pwd; echo \"$KEY\""));
	run.directory = Host("SUB");
	run.environment.push_back("KEY=value");
	EXPECT_EQ(Output(run), Host("SUB") + "\nvalue\n");
}

TEST_F(HostProcessTest, MissingStandardDescriptorIsTheNullDevice)
{
	HostRun run = Run(Script("in.sh", "cat; echo end"));
	run.std_fds[0] = -1;
	EXPECT_EQ(Output(run), "end\n");
}

} // namespace
