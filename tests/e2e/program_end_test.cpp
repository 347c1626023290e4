// The ends of the program that are not orderly: Ctrl-Break and the run-time error report,
// each with its exit code and the screen dump written all the same.
#include "tests/support/temp_drive.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using testsupport::DumpLines;
using testsupport::RunKorvel;
using testsupport::RunOptions;

using ProgramEndTest = testsupport::ScratchDirTest;

// Runs korvel in dir with its standard output and standard error on pipes whose reading
// ends are already closed, as when a sysop pipes the run into a pager that has quit.
int RunIntoClosedPipes(const std::string &dir, const std::vector<std::string> &args)
{
	const pid_t pid = ::fork();
	if (pid == 0) {
		for (const int target : {1, 2}) {
			int fds[2];
			if (::pipe(fds) != 0) {
				std::_Exit(120);
			}
			::close(fds[0]);
			::dup2(fds[1], target);
			::close(fds[1]);
		}
		if (::chdir(dir.c_str()) != 0) {
			std::_Exit(121);
		}
		::setenv("KORVEL_DRIVE_C", dir.c_str(), 1);
		::setenv("KORVEL_SCREEN_DUMP", (dir + "/SCREEN.DMP").c_str(), 1);
		std::vector<char *> argv{const_cast<char *>(KORVEL_BINARY)};
		for (const std::string &a : args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		::execv(KORVEL_BINARY, argv.data());
		std::_Exit(122);
	}
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ProgramEndTest, AConsoleNobodyReadsNeitherKillsTheRunNorChangesItsOutcome)
{
	const std::string header = ";A edition 334";
	Write("NODELIST.334", header + "\r\n,1,One\r\n");
	Write("NODEDIFF.341", header + "\r\nC2\r\n");
	EXPECT_EQ(RunIntoClosedPipes(root_, {"NODEDIFF.341", "NODELIST.334"}), 0);
	EXPECT_EQ(Read("NODELIST.341"), header + "\r\n,1,One\r\n");
	EXPECT_NE(Read("SCREEN.DMP").find("Nodes added: 0"), std::string::npos);

	// The run-time error report that cannot be shown still ends with its number.
	Write("NODELIST.342", "protected");
	testsupport::SetHostReadOnly(Host("NODELIST.342"), true);
	Write("NODEDIFF.342", header + "\r\nC2\r\n");
	EXPECT_EQ(RunIntoClosedPipes(root_, {"NODEDIFF.342", "NODELIST.334"}), 5);
}

TEST_F(ProgramEndTest, CtrlBreakEndsAtTheNextConsoleOutputWith255)
{
	// An edition large enough that the interrupt arrives while the nodediff is applied.
	RunOptions gen;
	gen.program = KORVEL_NLGEN;
	const auto g = RunKorvel(root_,
	                         {"--seed", "2", "--bytes", "40M", "--year", "2024", "--day", "334",
	                          "--list", "NODELIST.334", "--diff", "NODEDIFF.341"},
	                         gen);
	ASSERT_EQ(g.exit_code, 0) << g.err;

	RunOptions options;
	options.interrupt_on_err = "Applying NODEDIFF.341 to NODELIST.334... ";
	const auto r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"}, options);
	EXPECT_EQ(r.exit_code, 255);
	// The break shows where "Done!" would have been written.
	EXPECT_EQ(r.err, "Applying NODEDIFF.341 to NODELIST.334... ^C\n");
	const auto lines = DumpLines(r.dump);
	ASSERT_EQ(lines.size(), 25u);
	EXPECT_EQ(lines[6], "Applying NODEDIFF.341 to NODELIST.334... ^C");
	EXPECT_NE(r.dump.find("\ncursor 1 8\n"), std::string::npos) << r.dump;
	// The new edition's temporary file went with the break, and nothing was renamed.
	EXPECT_EQ(Names(), "NODEDIFF.341 NODELIST.334");
}

TEST_F(ProgramEndTest, TheRunTimeErrorReportLeavesTheScreenDumpToo)
{
	const std::string header = ";A edition 334";
	Write("NODELIST.334", header + "\r\n,1,One\r\n");
	Write("NODEDIFF.341", header + "\r\nC1\r\n");
	Write("NODELIST.341", "protected");
	testsupport::SetHostReadOnly(Host("NODELIST.341"), true);
	const auto r = RunKorvel(root_, {"NODEDIFF.341", "NODELIST.334"});
	EXPECT_EQ(r.exit_code, 5);
	EXPECT_EQ(r.out.rfind("Runtime error 005 at 0002:", 0), 0u) << r.out;
	EXPECT_EQ(r.out.substr(r.out.size() - 3), ".\r\n");
	const auto lines = DumpLines(r.dump);
	ASSERT_EQ(lines.size(), 25u);
	EXPECT_EQ(lines[6], "Applying NODEDIFF.341 to NODELIST.334...");
}

} // namespace
