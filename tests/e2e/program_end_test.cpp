// The ends of the program that are not orderly: Ctrl-Break and the run-time error report,
// each with its exit code and the screen dump written all the same.
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using testsupport::DumpLines;
using testsupport::RunKorvel;
using testsupport::RunOptions;

using ProgramEndTest = testsupport::ScratchDirTest;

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
